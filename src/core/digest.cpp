/*
 * Lowercase hex encoding and SHA-256 over OpenSSL, plus an equality test for digests.
 */
#include "core/digest.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace kaldren {

std::string to_hex(std::span<const std::uint8_t> data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        // The high nibble comes first, so byte 0x3A becomes "3a" and the output is twice the input
        // length.
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string sha256_hex(std::span<const std::uint8_t> data) {
    std::uint8_t md[SHA256_DIGEST_LENGTH];
    SHA256(data.data(), data.size(), md);
    return to_hex(md);
}

std::string sha256_hex(std::string_view data) {
    return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
    // Only the contents are compared in constant time; a length mismatch returns at once.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kaldren
