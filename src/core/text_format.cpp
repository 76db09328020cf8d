#include "core/text_format.h"

#include <cmath>
#include <cstdio>

namespace kaldren {

std::string _fmt_size(double value) {
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};
    const char* unit = "TB";
    for (const char* u : kUnits) {
        if (value < 1024) {
            unit = u;
            break;
        }
        value /= 1024;
    }
    // printf rounds the exact binary value, ties to even, as the sizes require.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, unit);
    return buf;
}

std::string _fmt_elapsed(double seconds) {
    const long long s = static_cast<long long>(std::trunc(seconds));
    char buf[64];
    if (s < 60) {
        std::snprintf(buf, sizeof buf, "0:%02lld", s);
    } else if (s < 3600) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    }
    return buf;
}

}  // namespace kaldren
