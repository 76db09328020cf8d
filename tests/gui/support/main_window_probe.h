#pragma once
// Read access to the main window's drawing state for the widget tests: what
// the canvases show and the animation phase. Everything else the tests find
// through object names (see the layout) and accessible names.
#include <QColor>
#include <QRectF>

#include "gui/main/kaldren_app.h"
#include "gui/theme/canvas.h"

namespace kaldren {

struct KALDRENAppProbe {
    static double pulse_phase(const KALDRENApp& a) { return a._pulse_t; }
    static QColor dot_fill(const KALDRENApp& a) { return a._dot_cv->item(a._dot_oval)->fill; }
    static QColor title_fill(const KALDRENApp& a) { return a._title_cv->item(a._title_item)->fill; }
    static QRectF title_box(const KALDRENApp& a) { return a._title_cv->text_box(a._title_item); }
    static int title_width(const KALDRENApp& a) { return a._title_cv->width(); }
};

}  // namespace kaldren
