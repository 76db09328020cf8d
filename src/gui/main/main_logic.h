#pragma once
// The main window's rules that need no screen: colours of the animations,
// toast placement, console levels, texts built from state.
#include <QString>

#include <string>
#include <string_view>

#include "gui/theme/feedback.h"

namespace kaldren {

// The title colour at phase t: "#00{g}{b}" swinging between accent_dim and accent.
QString pulse_title_colour(double t);
// The shade of the status dot while an authorised drive is present.
QString present_dot_colour(double t);

enum class DotState { Present, Absent, Unbound };
// The dot's colour for a state (the present shade depends on the phase).
QString dot_colour(DotState state, double t);
// The state in words, as the help window's legend gives it; what screen
// readers announce for the dot.
QString dot_state_text(DotState state);

// Console level -> palette colour (info: `accent`).
const char* console_level_colour(LogLevel level);
// Toast kind -> palette colour (info: `accent`).
const char* toast_colour(AlertKind kind);

// Where a toast goes in a window of width w and height h.
struct ToastPlacement {
    int x;       // left edge: w / 2 - 175
    int y_from;  // first top: h + 6, just below the visible area
    int y_rest;  // resting top: h - 44 - 22
};
inline constexpr int TOAST_WIDTH = 350;
ToastPlacement toast_placement(int w, int h);
// The next top while sliding up: 9 px higher, never past y_rest.
int toast_slide_step(int y, int y_rest);
// The left edge at exit step 0..10: x + 3 * step.
inline int toast_exit_x(int x, int step) {
    return x + 3 * step;
}

// The placeholder shown when no drive is listed, and the test for it.
inline const QString NO_DRIVES_TEXT = QString::fromUtf8("\u2014 no drives detected \u2014");
bool is_placeholder_selection(const QString& text);

// The first 12 characters of an identifier followed by "…".
QString short_usb_id(std::string_view id);

// The first console line: "KALDREN v4.0 ready." plus " [PORTABLE]" in portable mode.
QString ready_line(bool portable);
// The main window's title.
QString window_title();

}  // namespace kaldren
