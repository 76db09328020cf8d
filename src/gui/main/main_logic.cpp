/*
 * Turns window state into colours, geometry and text without touching any widget: sine-driven
 * colours for the title and status dot, palette colours per level or kind, toast positions and the
 * fixed strings.
 */
#include "gui/main/main_logic.h"

#include <cmath>

#include "core/constants.h"
#include "gui/theme/palette.h"

namespace kaldren {

namespace {
// Produces two lowercase hex digits, zero-padded: 5 gives "05" and 221 gives "dd".
QString hex2(int v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}
QString from_sv(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

QString pulse_title_colour(double t) {
    // v runs from 0 to 1. At t = 0 it is 0.5, giving g 221 and b 178, so "#00ddb2"; at its peak
    // the result is "#00ffcc".
    const double v = (std::sin(t) + 1) / 2;
    const int g = static_cast<int>(187 + 68 * v);
    const int b = static_cast<int>(153 + 51 * v);
    return QStringLiteral("#00") + hex2(g) + hex2(b);
}

QString present_dot_colour(double t) {
    // Runs at three times the title's rate; g swings from 136 to 255, so from "#008844" to
    // "#00ff44".
    const double v = (std::sin(3 * t) + 1) / 2;
    const int g = static_cast<int>(136 + 119 * v);
    return QStringLiteral("#00") + hex2(g) + QStringLiteral("44");
}

QString dot_colour(DotState state, double t) {
    switch (state) {
        case DotState::Present:
            return present_dot_colour(t);
        case DotState::Absent:
            return QLatin1String(C.warning);
        case DotState::Unbound:
            // Unbound, and any other value, falls through to text_dim.
            break;
    }
    return QLatin1String(C.text_dim);
}

const char* console_level_colour(LogLevel level) {
    switch (level) {
        case LogLevel::Success:
            return C.success;
        case LogLevel::Warning:
            return C.warning;
        case LogLevel::Error:
            return C.error;
        case LogLevel::Dim:
            return C.text_dim;
        case LogLevel::Info:
            break;
    }
    return C.accent;
}

const char* toast_colour(AlertKind kind) {
    switch (kind) {
        case AlertKind::Success:
            return C.success;
        case AlertKind::Warning:
            return C.warning;
        case AlertKind::Error:
            return C.error;
        case AlertKind::Info:
            break;
    }
    return C.accent;
}

QString dot_state_text(DotState state) {
    switch (state) {
        case DotState::Present:
            return QStringLiteral("authorised drive connected");
        case DotState::Absent:
            return QStringLiteral("configured but USB not plugged in");
        case DotState::Unbound:
            break;
    }
    return QStringLiteral("no binding exists yet");
}

ToastPlacement toast_placement(int w, int h) {
    // For a 620 x 900 window: x is 135, the first top is 906 and the resting top is 834.
    return {w / 2 - TOAST_WIDTH / 2, h + 6, h - 44 - 22};
}

int toast_slide_step(int y, int y_rest) {
    // Starting from 850 with a rest of 834: the next top is 841, then 834 instead of 832.
    return y - 9 < y_rest ? y_rest : y - 9;
}

bool is_placeholder_selection(const QString& text) {
    // The empty case covers a selector with no selection and no placeholder; NO_DRIVES_TEXT begins
    // with an em dash.
    return text.isEmpty() || text.startsWith(QChar(0x2014));
}

QString short_usb_id(std::string_view id) {
    // An identifier shorter than 12 characters is kept whole, and the ellipsis is still added.
    return from_sv(id.substr(0, 12)) + QChar(0x2026);
}

QString ready_line(bool portable) {
    return from_sv(APP_NAME) + QStringLiteral(" v") + from_sv(APP_VERSION) +
           QStringLiteral(" ready.") + (portable ? QStringLiteral(" [PORTABLE]") : QString());
}

QString window_title() {
    return from_sv(APP_NAME) + QStringLiteral(" v") + from_sv(APP_VERSION) +
           QString::fromUtf8("  \u2014  Advanced Encryption Suite  [CORVANE]");
}

}  // namespace kaldren
