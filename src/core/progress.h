#pragma once
// How far a long operation is through its data, for a progress display.
#include <cstdint>
#include <functional>

namespace kaldren {

// (bytes done, bytes in all), called on the operation's thread at chunk
// boundaries, `done` never going back and ending at `total` when the
// operation succeeds. Exceptions thrown by it are ignored: a display never
// ends an operation half-way.
using ByteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

}  // namespace kaldren
