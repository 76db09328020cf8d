/*
 * Works out where pop-up windows go: settled_screen_area gives the parent's area in screen
 * coordinates, and centre_point centres a window of the given size on that area.
 */
#include "gui/theme/placement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace kaldren {

QPoint centre_point(const QRect& parent_area, int width, int height) {
    return {parent_area.x() + parent_area.width() / 2 - width / 2,
            parent_area.y() + parent_area.height() / 2 - height / 2};
}

QRect settled_screen_area(QWidget* parent) {
    if (!parent) {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->availableGeometry() : QRect(0, 0, 0, 0);
    }
    // Delivers pending layout requests and activates the layout first, so the size read below is
    // the settled geometry and not one from before the layout ran.
    QCoreApplication::sendPostedEvents(parent, QEvent::LayoutRequest);
    if (QLayout* l = parent->layout()) l->activate();
    return {parent->mapToGlobal(QPoint(0, 0)), parent->size()};
}

}  // namespace kaldren
