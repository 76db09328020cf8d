#pragma once
// A drawing surface with retained items (texts, lines, polygons, ovals,
// rectangles), for the emblem, the title text, the status dot, the drop zone
// and the progress bar. Items keep their ids, so owners move and recolour
// them later; tests read them back through item().
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <map>

namespace kaldren {

// What a drop onto a canvas hands over. A file manager drops URLs: their
// local files come in `local_files`, in order, each a whole path, whatever
// blanks, braces or quotes its name holds. A drop without file URLs (text
// dragged from an editor) leaves `local_files` empty and brings its plain
// text; `text` is always the drop text (see drop_text()).
struct DropPayload {
    QStringList local_files;
    QString text;
};

class Canvas : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Text, Line, Polygon, Oval, Rectangle };
    struct Item {
        Kind kind = Kind::Text;
        QVector<QPointF> points;  // text: the anchor point; oval/rectangle: two corners
        QColor fill;              // invalid = not filled; text and lines: their colour
        QColor outline;           // invalid = no outline
        qreal width = 1;
        QVector<qreal> dash;  // dash pattern in pixels (drawn, left out, ...)
        bool round_caps = false;
        QString text;
        QFont font;
        // Which point of the text's box sits on the anchor point
        // (AlignRight|AlignVCenter = Tk's "e").
        Qt::Alignment anchor = Qt::AlignCenter;
    };

    Canvas(QWidget* parent, const char* background);

    int create_text(QPointF at, const QString& text, const QColor& fill, const QFont& font,
                    Qt::Alignment anchor = Qt::AlignCenter);
    int create_line(const QVector<QPointF>& points, const QColor& fill, qreal width = 1,
                    bool round_caps = false);
    int create_polygon(const QVector<QPointF>& points, const QColor& fill,
                       const QColor& outline = {}, qreal width = 1);
    int create_oval(const QRectF& box, const QColor& fill, const QColor& outline = {});
    int create_rectangle(const QRectF& box, const QColor& fill, const QColor& outline = {},
                         qreal width = 1, const QVector<qreal>& dash = {});

    // Changes of existing items; unknown ids are ignored.
    void set_points(int id, const QVector<QPointF>& points);
    void move_text(int id, QPointF at, Qt::Alignment anchor);
    void set_fill(int id, const QColor& fill);
    void set_outline(int id, const QColor& outline);
    void set_text(int id, const QString& text);
    void delete_item(int id);
    void clear();
    void set_background(const char* color);

    const Item* item(int id) const;
    std::size_t item_count() const { return items_.size(); }
    // The on-canvas box of a text item as it is drawn.
    QRectF text_box(int id) const;

    // Accept dropped files and dropped text (delivered as one drop text, see
    // drop_text(), and in full as a DropPayload).
    void accept_file_drops(bool on) { setAcceptDrops(on); }
    // A canvas that acts when clicked: it takes the focus by Tab, Space
    // clicks it, and screen readers see a button with a press action under
    // the given name. (Any canvas that has the focus shows a 1-px `accent`
    // frame.)
    void set_pressable(const QString& accessible_name);

  signals:
    void resized(QSize size);
    void clicked();
    void hovered(bool inside);
    void dragHovered(bool inside);
    void dropped_payload(const kaldren::DropPayload& drop);

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;

  private:
    int add(Item item);
    std::map<int, Item> items_;
    int next_id_ = 1;
    bool pressable_ = false;
};

// The drop text of a list of local paths: separated by blanks, a path that
// contains a blank enclosed in braces.
QString drop_text(const QStringList& paths);

}  // namespace kaldren
