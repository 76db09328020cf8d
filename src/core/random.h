#pragma once
#include <cstdint>
#include <span>

namespace kaldren {

// Fills `out` from the operating system's secure random source (through
// OpenSSL's DRBG). Throws std::runtime_error if the generator fails.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace kaldren
