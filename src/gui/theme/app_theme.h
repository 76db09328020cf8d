#pragma once
// The look of the whole application, installed once before the first window:
// the plain ("Fusion") widget theme with the palette's dark colours for every
// role, so that widgets nobody styles by hand (the native file chooser's
// non-native fallback, drop-down pop-ups, scroll bars, check boxes, tool
// tips) stay dark and consistent. Drop-down lists get their own flat look:
// `surface2` field and arrow box, `text` text, an `accent` arrow, a 1-px
// `border` edge, 6 px inner space and FONT_MONO. Scroll bars are a `surface`
// trough with a flat `surface3` slider (`accent` while dragged), without
// arrow buttons.
#include <QPalette>

namespace kaldren {

// Installs style, palette and drop-down font on the application; later calls
// do nothing. Needs the application object.
void install_theme();

// The application palette built from the colour keys.
QPalette dark_palette();

// Inner space of a drop-down field on each side, pixels.
inline constexpr int COMBO_PADDING = 6;
// Width of a drop-down list's arrow box, pixels.
inline constexpr int COMBO_ARROW_BOX = 20;
// Width of a scroll bar, pixels (a widget may set its own).
inline constexpr int SCROLL_BAR_WIDTH = 8;

}  // namespace kaldren
