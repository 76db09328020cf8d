/*
 * Formats a time_t as local-time text through strftime, and reads the wall clock as fractional
 * epoch seconds.
 */
#include "core/local_time.h"

#include <chrono>

namespace kaldren {

std::string format_local_time(std::time_t t, const char* format) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    // strftime returns 0 when the text would not fit in 128 bytes, so the result is then empty.
    std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string local_iso_now() {
    return format_local_time(std::time(nullptr), "%Y-%m-%dT%H:%M:%S");
}

double wall_clock_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kaldren
