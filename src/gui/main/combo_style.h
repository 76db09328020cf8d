#pragma once
// The look of every drop-down list of the application: the plain widget
// theme, `surface2` field and arrow box, `text` text, an `accent` arrow,
// `border` edges, 6 px inner space, FONT_MONO. Installed application-wide,
// so the drop-down lists of later pop-up windows share it.
namespace kaldren {

// Installs the theme once; later calls do nothing.
void install_combo_style();

}  // namespace kaldren
