#pragma once
// The texts of the cooldown window, without any widget: the short duration
// form, the countdown line and the information line.
#include <string>

namespace kaldren {

// A remaining time at or below this many seconds counts as over.
inline constexpr double COOLDOWN_OVER_AT = 0.05;

// Short duration of the whole seconds of `seconds` (fraction cut off):
// "{s}s", "{m}m {ss}s", "{h}h {mm}m" or "{d}d {hh}h"; the second number
// always has two digits.
std::string _fmt_cd(double seconds);

// The countdown line for `remaining` seconds: "0.0 s  —  you may proceed" at
// or below COOLDOWN_OVER_AT, "{r} s remaining…" (one decimal) below a
// minute, else the short duration followed by " remaining…".
std::string cooldown_countdown_text(double remaining);

// "Attempt #{count}  ·  Next wrong → {next} wait", where {next} is the
// cooldown one more failure would start.
std::string cooldown_info_text(long long fail_count);

}  // namespace kaldren
