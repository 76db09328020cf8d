/*
 * Keeps drawing items in a map ordered by id and repaints all of them on each paint event. Create
 * and change calls only store data and ask for a repaint. Ids come from a counter that only counts
 * up, and painting goes in ascending id order, so later items are drawn over earlier ones.
 * text_box computes a text's drawn box for both painting and callers, so measured and painted
 * positions agree. Mouse, key, focus, resize and drag events are turned into signals for the
 * canvas's owners.
 */
#include "gui/theme/canvas.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <cmath>

#include "gui/theme/palette.h"
#include "gui/theme/pressable.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {
// Lines of an odd whole width are centred on pixel middles to stay sharp.
bool odd_width(qreal w) {
    // True for widths such as 1 or 3; false for 2 or 1.5. A 1-px line on whole coordinates would
    // cover half of two pixels, so odd widths are shifted by half a pixel.
    return w == std::floor(w) && static_cast<int>(w) % 2 == 1;
}
}  // namespace

Canvas::Canvas(QWidget* parent, const char* background) : QWidget(parent) {
    set_colors(this, background);
}

int Canvas::add(Item item) {
    // The id is taken before insertion, so the first item gets 1 and each later item the next
    // number.
    const int id = next_id_++;
    items_.emplace(id, std::move(item));
    update();
    return id;
}

int Canvas::create_text(QPointF at, const QString& text, const QColor& fill, const QFont& font,
                        Qt::Alignment anchor) {
    Item it;
    it.kind = Kind::Text;
    it.points = {at};
    it.text = text;
    it.fill = fill;
    it.font = font;
    it.anchor = anchor;
    return add(std::move(it));
}

int Canvas::create_line(const QVector<QPointF>& points, const QColor& fill, qreal width,
                        bool round_caps) {
    Item it;
    it.kind = Kind::Line;
    it.points = points;
    it.fill = fill;
    it.width = width;
    it.round_caps = round_caps;
    return add(std::move(it));
}

int Canvas::create_polygon(const QVector<QPointF>& points, const QColor& fill,
                           const QColor& outline, qreal width) {
    Item it;
    it.kind = Kind::Polygon;
    it.points = points;
    it.fill = fill;
    it.outline = outline;
    it.width = width;
    return add(std::move(it));
}

int Canvas::create_oval(const QRectF& box, const QColor& fill, const QColor& outline) {
    Item it;
    it.kind = Kind::Oval;
    // The two corners are stored as given and normalised at paint time, so they may come in any
    // order.
    it.points = {box.topLeft(), box.bottomRight()};
    it.fill = fill;
    it.outline = outline;
    return add(std::move(it));
}

int Canvas::create_rectangle(const QRectF& box, const QColor& fill, const QColor& outline,
                             qreal width, const QVector<qreal>& dash) {
    Item it;
    it.kind = Kind::Rectangle;
    it.points = {box.topLeft(), box.bottomRight()};
    it.fill = fill;
    it.outline = outline;
    it.width = width;
    it.dash = dash;
    return add(std::move(it));
}

void Canvas::set_points(int id, const QVector<QPointF>& points) {
    if (auto i = items_.find(id); i != items_.end()) {
        i->second.points = points;
        update();
    }
}

void Canvas::move_text(int id, QPointF at, Qt::Alignment anchor) {
    if (auto i = items_.find(id); i != items_.end()) {
        i->second.points = {at};
        i->second.anchor = anchor;
        update();
    }
}

void Canvas::set_fill(int id, const QColor& fill) {
    // A repaint is asked for only when the colour really changes, so setting the same fill again
    // costs nothing.
    if (auto i = items_.find(id); i != items_.end() && i->second.fill != fill) {
        i->second.fill = fill;
        update();
    }
}

void Canvas::set_outline(int id, const QColor& outline) {
    if (auto i = items_.find(id); i != items_.end()) {
        i->second.outline = outline;
        update();
    }
}

void Canvas::set_text(int id, const QString& text) {
    if (auto i = items_.find(id); i != items_.end()) {
        i->second.text = text;
        update();
    }
}

void Canvas::delete_item(int id) {
    // erase returns how many items went, so an unknown id causes no repaint.
    if (items_.erase(id)) update();
}

void Canvas::clear() {
    items_.clear();
    update();
}

void Canvas::set_background(const char* color) {
    set_colors(this, color);
    update();
}

const Canvas::Item* Canvas::item(int id) const {
    auto i = items_.find(id);
    // The pointer stays valid until that item is deleted or the canvas is cleared, since map
    // elements do not move.
    return i == items_.end() ? nullptr : &i->second;
}

QRectF Canvas::text_box(int id) const {
    const Item* it = item(id);
    // An empty box stands for "no text here": an unknown id, an item that is not text, or text
    // with no anchor point.
    if (!it || it->kind != Kind::Text || it->points.isEmpty()) return {};
    const QFontMetricsF fm(it->font);
    // Tight horizontally (the advance), full line height vertically.
    const QSizeF size(fm.horizontalAdvance(it->text), fm.height());
    QPointF tl = it->points.front();
    // Neither AlignLeft nor AlignRight means centred; likewise vertically. For example, anchor
    // (100, 50), AlignRight|AlignVCenter, width 80 and height 16 give top-left (20, 42).
    if (it->anchor & Qt::AlignRight)
        tl.rx() -= size.width();
    else if (!(it->anchor & Qt::AlignLeft))
        tl.rx() -= size.width() / 2;
    if (it->anchor & Qt::AlignBottom)
        tl.ry() -= size.height();
    else if (!(it->anchor & Qt::AlignTop))
        tl.ry() -= size.height() / 2;
    return {tl, size};
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const auto& [id, it] : items_) {
        // An invalid colour gives no pen. Qt measures dash lengths in pen widths, so pixel dashes
        // are divided by the width: {4, 2} at width 2 becomes {2, 1}. Width 0 is divided by 1.
        auto pen_for = [&](const QColor& c) {
            if (!c.isValid()) return QPen(Qt::NoPen);
            QPen pen(c, it.width);
            if (!it.dash.isEmpty()) {
                QVector<qreal> d;
                for (qreal v : it.dash) d << v / (it.width > 0 ? it.width : 1);
                pen.setDashPattern(d);
            }
            pen.setCapStyle(it.round_caps ? Qt::RoundCap : Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            return pen;
        };
        const QBrush brush = it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush);
        switch (it.kind) {
            case Kind::Text: {
                // Text uses the fill colour as its pen. Its baseline is the box top plus the
                // ascent, so the glyphs fill exactly the box text_box reports.
                p.setPen(it.fill);
                p.setFont(it.font);
                const QRectF box = text_box(id);
                const QFontMetricsF fm(it.font);
                p.drawText(QPointF(box.left(), box.top() + fm.ascent()), it.text);
                break;
            }
            case Kind::Line:
                p.save();
                if (odd_width(it.width)) p.translate(0.5, 0.5);
                p.setPen(pen_for(it.fill));
                p.drawPolyline(it.points.data(), static_cast<int>(it.points.size()));
                p.restore();
                break;
            case Kind::Polygon:
                p.setPen(pen_for(it.outline));
                p.setBrush(brush);
                p.drawPolygon(it.points.data(), static_cast<int>(it.points.size()));
                break;
            case Kind::Oval:
            case Kind::Rectangle: {
                // An oval or rectangle with fewer than two corners is skipped rather than drawn.
                if (it.points.size() < 2) break;
                p.save();
                p.setPen(pen_for(it.outline));
                p.setBrush(brush);
                QRectF r = QRectF(it.points[0], it.points[1]).normalized();
                if (it.kind == Kind::Oval) {
                    p.drawEllipse(r);
                } else {
                    // A thin outline on whole pixels, not smeared over two.
                    if (it.outline.isValid() && odd_width(it.width)) r.translate(0.5, 0.5);
                    p.drawRect(r);
                }
                p.restore();
                break;
            }
        }
    }
    // The focus frame is painted last, over every item, with antialiasing off to keep its 1-px
    // edge crisp.
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(C.accent));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void Canvas::set_pressable(const QString& accessible_name) {
    pressable_ = true;
    setFocusPolicy(Qt::TabFocus);
    mark_pressable(this);
    setAccessibleName(accessible_name);
}

void Canvas::keyPressEvent(QKeyEvent* e) {
    if (pressable_ && e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier &&
        !e->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Canvas::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // A repaint is needed to show or remove the focus frame.
    update();
}

void Canvas::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void Canvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    emit resized(size());
}

void Canvas::mousePressEvent(QMouseEvent* e) {
    // Any canvas, pressable or not, emits clicked on a left press, not on the release.
    if (e->button() == Qt::LeftButton) emit clicked();
    QWidget::mousePressEvent(e);
}

void Canvas::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    emit hovered(true);
}

void Canvas::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    emit hovered(false);
}

void Canvas::dragEnterEvent(QDragEnterEvent* e) {
    // A drag with neither URLs nor text is not accepted, so no drop follows and dragHovered is not
    // emitted.
    if (!e->mimeData()->hasUrls() && !e->mimeData()->hasText()) return;
    e->acceptProposedAction();
    emit dragHovered(true);
}

void Canvas::dragLeaveEvent(QDragLeaveEvent* e) {
    QWidget::dragLeaveEvent(e);
    emit dragHovered(false);
}

void Canvas::dropEvent(QDropEvent* e) {
    DropPayload drop;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) drop.local_files << u.toLocalFile();
    // With local files, the text is built from them; otherwise it is the drop's own plain text.
    drop.text = drop.local_files.isEmpty() ? e->mimeData()->text() : drop_text(drop.local_files);
    e->acceptProposedAction();
    emit dropped_payload(drop);
}

QString drop_text(const QStringList& paths) {
    QStringList parts;
    for (const QString& p : paths)
        parts << (p.contains(QLatin1Char(' ')) ? QLatin1Char('{') + p + QLatin1Char('}') : p);
    return parts.join(QLatin1Char(' '));
}

}  // namespace kaldren
