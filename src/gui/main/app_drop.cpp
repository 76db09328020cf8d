// The look of the drop zone: a dashed frame, an arrow and a hint, idle or
// hovered.
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/theme/canvas.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"

namespace kaldren {

// Redraws from scratch on every call: clear() removes the old items, then the frame, arrow and
// hint are made again for the current size.
void KALDRENApp::_draw_drop(bool hovered) {
    Canvas* cv = _drop_cv;
    if (!cv) return;
    cv->clear();
    // Before the first layout the canvas can report a size of 0; the fallback 520 by 76 keeps the
    // drawing usable, and 76 matches the fixed height _build_ui gives the zone.
    const int w = cv->width() > 0 ? cv->width() : 520;
    const int h = cv->height() > 0 ? cv->height() : 76;
    const char* border = hovered ? C.accent : C.border_hi;
    const char* text = hovered ? C.accent : C.text_dim;
    cv->set_background(hovered ? C.surface3 : C.surface);
    cv->create_rectangle(QRectF(QPointF(3, 3), QPointF(w - 3, h - 3)), QColor(), QColor(border), 1,
                         {8, 5});
    cv->create_text(QPointF(w / 2, h / 2 - 12), QString(QChar(hovered ? 0x2B06 : 0x2B07)),
                    QColor(text), courier(13));
    QString hint;
    if (hovered)
        hint = QStringLiteral("DROP HERE");
    else if (DND)
        hint = QString::fromUtf8("DROP FILES OR FOLDERS  \u00b7  or click to browse");
    else
        hint = QStringLiteral("CLICK TO SELECT FILE OR FOLDER");
    cv->create_text(QPointF(w / 2, h / 2 + 14), hint, QColor(text), FONT_SMALL);
    // Only the idle hint becomes the accessible description, and only when it changed, so a screen
    // reader keeps the zone's purpose rather than the short-lived "DROP HERE".
    if (!hovered && cv->accessibleDescription() != hint) cv->setAccessibleDescription(hint);
}

// _drop_active keeps the last state, so the resized handler in _build_ui can redraw the same look
// after a size change.
void KALDRENApp::_drop_hover(bool hovered) {
    _drop_active = hovered;
    _draw_drop(hovered);
}

}  // namespace kaldren
