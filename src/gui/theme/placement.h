#pragma once
// Where pop-up windows go: centred on the parent's area in screen coordinates.
#include <QPoint>
#include <QRect>

class QWidget;

namespace kaldren {

// Top-left corner that centres a width x height window on `parent_area`:
// x = left + width_p / 2 - width / 2 (whole-number halving), y likewise.
// The result may be negative when the window is larger than the parent.
QPoint centre_point(const QRect& parent_area, int width, int height);

// The parent's inside area in screen coordinates after its pending layout has
// been settled; the primary screen's available area when there is no parent.
QRect settled_screen_area(QWidget* parent);

}  // namespace kaldren
