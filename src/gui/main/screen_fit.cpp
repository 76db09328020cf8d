/*
 * Shrinks a wanted window size to the screen's free area minus the frame allowances; an empty area
 * or a missing screen leaves the size unchanged.
 */
#include "gui/main/screen_fit.h"

#include <QScreen>

#include <algorithm>

namespace kaldren {

QSize fit_to_screen(QSize wanted, const QRect& available) {
    if (available.isEmpty()) return wanted;
    return {std::min(wanted.width(), available.width() - FRAME_ALLOWANCE_X),
            std::min(wanted.height(), available.height() - FRAME_ALLOWANCE_Y)};
}

QSize fit_to_screen(QSize wanted, const QScreen* screen) {
    return screen ? fit_to_screen(wanted, screen->availableGeometry()) : wanted;
}

}  // namespace kaldren
