#pragma once
#include <cstdint>
#include <string>

namespace kaldren {

// "512.0 B", "1.5 KB", "1024.0 KB" (rounded after the unit is chosen), up to "TB".
std::string _fmt_size(double nbytes);
// "0:05", "59:59", "1:00:00", "25:01:01" (seconds cut toward zero).
std::string _fmt_elapsed(double seconds);

}  // namespace kaldren
