#pragma once
// The tray icon's picture: a 64 × 64 transparent image with a filled
// hexagon (no outline) of circumradius 28 around (32, 32), one vertex
// pointing straight up and one straight down; green-cyan while a bound
// drive is plugged in, dull red otherwise.
#include <QColor>
#include <QImage>
#include <QPolygonF>

namespace kaldren {

inline constexpr int TRAY_IMAGE_SIZE = 64;

// The six vertices: angle 60 × i − 30 degrees for i = 0..5, y pointing down.
QPolygonF tray_hexagon();
// (0, 255, 180) when connected, (200, 80, 80) when not; both opaque.
QColor tray_fill(bool connected);
// A new image with an alpha channel showing the hexagon in its colour.
QImage _make_tray_icon_image(bool connected);

}  // namespace kaldren
