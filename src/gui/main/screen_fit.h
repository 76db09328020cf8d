#pragma once
// The main window's first size on small screens.
#include <QRect>
#include <QSize>

class QScreen;

namespace kaldren {

// Room left for the window manager's frame and title bar, pixels.
inline constexpr int FRAME_ALLOWANCE_X = 16;
inline constexpr int FRAME_ALLOWANCE_Y = 48;

// `wanted`, shrunk where the free area of the screen (without panels and
// the frame allowance) is smaller; unchanged without a screen.
QSize fit_to_screen(QSize wanted, const QRect& available);
QSize fit_to_screen(QSize wanted, const QScreen* screen);

}  // namespace kaldren
