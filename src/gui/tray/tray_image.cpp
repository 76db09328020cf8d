/*
 * Paints the tray icon: tray_hexagon gives the shape, tray_fill its colour for a state, and
 * _make_tray_icon_image draws one with the other onto a fresh transparent square.
 */
#include "gui/tray/tray_image.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace kaldren {

QPolygonF tray_hexagon() {
    constexpr double c = TRAY_IMAGE_SIZE / 2.0;
    constexpr double r = 28.0;
    QPolygonF hex;
    for (int i = 0; i < 6; ++i) {
        // i = 0 gives −30°, the vertex (32 + 28·cos, 32 + 28·sin) ≈ (56.2, 18); i = 2 gives 90°,
        // the bottom vertex (32, 60).
        const double a = (60.0 * i - 30.0) * std::numbers::pi / 180.0;
        hex << QPointF(c + r * std::cos(a), c + r * std::sin(a));
    }
    return hex;
}

QColor tray_fill(bool connected) {
    return connected ? QColor(0, 255, 180, 255) : QColor(200, 80, 80, 255);
}

QImage _make_tray_icon_image(bool connected) {
    QImage img(TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Hard edges: every pixel is either the fill colour or transparent.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(tray_fill(connected));
    p.drawPolygon(tray_hexagon());
    return img;
}

}  // namespace kaldren
