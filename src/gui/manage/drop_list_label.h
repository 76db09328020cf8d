#pragma once
// The item list of the backup window: a label that files and folders can be
// dropped onto. While something is dragged over it, it shows `surface2` with
// a `warning` border; leaving or dropping restores `surface3` and `border_hi`.
// A drop hands over the dropped local paths that exist, in their order.
#include <QLabel>
#include <QStringList>

namespace kaldren {

class DropListLabel : public QLabel {
    Q_OBJECT
  public:
    explicit DropListLabel(QWidget* parent);
    void set_drag_look(bool hovered);
    bool drag_look() const { return hovered_; }

  signals:
    void dropped(const QStringList& paths);

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    bool hovered_ = true;  // so that the first set_drag_look(false) applies
};

}  // namespace kaldren
