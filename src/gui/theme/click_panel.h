#pragma once
// A clickable panel: a frame that holds other widgets (labels, a glyph) and
// acts as one button, as the choice cells of the pop-up windows do. It is a
// real button underneath, so it takes the focus by Tab, Space presses it,
// screen readers see a button with a press action under its accessible name,
// and scripted tests click it by object name like any button.
//
// Looks: the panel paints its palette's Window colour (set it with
// set_colors()); while it has the keyboard focus it draws a 1-px frame in
// the focus colour. hovered() reports the pointer entering and leaving the
// panel itself (children included), for panels with a hover look.
#include <QAbstractButton>

namespace kaldren {

class ClickPanel : public QAbstractButton {
    Q_OBJECT
  public:
    // `accessible_name` is what a screen reader announces ("AES-256-GCM").
    ClickPanel(QWidget* parent, const QString& accessible_name);

    // Colour key of the focus frame; `accent` unless set.
    void set_focus_colour(const char* colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void hovered(bool inside);

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

  private:
    const char* focus_colour_;
};

}  // namespace kaldren
