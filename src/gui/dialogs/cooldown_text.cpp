/*
 * Turns cooldown times in seconds into the texts the cooldown window shows. _fmt_cd produces the
 * whole-second forms that the other two build on.
 */
#include "gui/dialogs/cooldown_text.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "access/cooldown.h"

namespace kaldren {

std::string _fmt_cd(double seconds) {
    // Zero or negative times print as "0s". For example, 3725.9 s truncates to 3725, which prints
    // as "1h 02m" with the leftover seconds dropped.
    const long long s = seconds > 0 ? static_cast<long long>(std::trunc(seconds)) : 0;
    char buf[64];
    if (s < 60) {
        std::snprintf(buf, sizeof buf, "%llds", s);
    } else if (s < 3600) {
        std::snprintf(buf, sizeof buf, "%lldm %02llds", s / 60, s % 60);
    } else if (s < 86400) {
        std::snprintf(buf, sizeof buf, "%lldh %02lldm", s / 3600, (s % 3600) / 60);
    } else {
        std::snprintf(buf, sizeof buf, "%lldd %02lldh", s / 86400, (s % 86400) / 3600);
    }
    return buf;
}

std::string cooldown_countdown_text(double remaining) {
    if (remaining <= COOLDOWN_OVER_AT) return "0.0 s  \u2014  you may proceed";
    if (remaining < 60) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f s remaining\u2026", remaining);
        return buf;
    }
    return _fmt_cd(remaining) + " remaining\u2026";
}

std::string cooldown_info_text(long long fail_count) {
    // At LLONG_MAX the count is used as is, since adding one would overflow.
    const long long next = fail_count == LLONG_MAX ? fail_count : fail_count + 1;
    return "Attempt #" + std::to_string(fail_count) + "  \u00B7  Next wrong \u2192 " +
           _fmt_cd(_cooldown_for_count(next)) + " wait";
}

}  // namespace kaldren
