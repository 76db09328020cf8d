/*
 * Decodes pairs of hex digits into bytes.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kaldren::test {

inline std::vector<std::uint8_t> unhex(const std::string& h) {
    std::vector<std::uint8_t> out;
    // An odd last digit is ignored, because the loop needs two characters.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace kaldren::test
