#pragma once
#include <ctime>
#include <string>

namespace kaldren {

// `t` in local time through strftime's `format`.
std::string format_local_time(std::time_t t, const char* format);
// Now in local time as YYYY-MM-DDTHH:MM:SS (no fraction, no zone).
std::string local_iso_now();
// Wall-clock seconds since the Unix epoch, with a fraction.
double wall_clock_now();

}  // namespace kaldren
