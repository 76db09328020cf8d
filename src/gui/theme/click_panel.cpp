#include "gui/theme/click_panel.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

#include "gui/theme/palette.h"

namespace kaldren {

ClickPanel::ClickPanel(QWidget* parent, const QString& accessible_name)
    : QAbstractButton(parent), focus_colour_(C.accent) {
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessible_name);
}

void ClickPanel::set_focus_colour(const char* colour) {
    focus_colour_ = colour;
    update();
}

QSize ClickPanel::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(0, 0);
}

QSize ClickPanel::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void ClickPanel::paintEvent(QPaintEvent*) {
    // The background comes from autoFillBackground; only the focus frame is drawn.
    if (!hasFocus()) return;
    QPainter p(this);
    p.setPen(qcolor(focus_colour_));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ClickPanel::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    emit hovered(true);
}

void ClickPanel::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    emit hovered(false);
}

// Space presses the panel; the base class would also let the arrow keys move
// the focus between sibling buttons, which the windows do not promise.
void ClickPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        QAbstractButton::keyPressEvent(e);
        return;
    }
    e->ignore();
}

void ClickPanel::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        QAbstractButton::keyReleaseEvent(e);
        return;
    }
    e->ignore();
}

}  // namespace kaldren
