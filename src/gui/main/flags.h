#pragma once
// The optional facilities, decided once at start-up (detect_facilities) and
// read by the windows: dropping files onto a window, and a tray icon.
namespace kaldren {

extern bool DND;
extern bool TRAY;

// Sets both flags; needs the application object.
void detect_facilities();

}  // namespace kaldren
