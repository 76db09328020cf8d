#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kaldren {

// Lowercase hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view data);
std::string sha256_hex(std::span<const std::uint8_t> data);
std::string to_hex(std::span<const std::uint8_t> data);

// Equality that takes the same time wherever the texts differ (for digests).
bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace kaldren
