#pragma once
// PBKDF2-HMAC-SHA256: the one key-derivation primitive of the engine. Every
// container slot and backup blob pays 1,000,000 iterations of it, so callers
// go through these two functions and never call a library KDF directly.
#include <cstdint>
#include <span>

namespace kaldren {

// Derives out.size() bytes from password and salt.
void pbkdf2_hmac_sha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                        std::uint32_t iterations, std::span<std::uint8_t> out);

// One of two independent derivations computed together by pbkdf2_hmac_sha256_x2.
struct Pbkdf2Job {
    std::span<const std::uint8_t> password;
    std::span<const std::uint8_t> salt;
    std::span<std::uint8_t> out;
};

// Computes two independent derivations with the same iteration count at once.
// The result of each equals pbkdf2_hmac_sha256 on its own inputs.
void pbkdf2_hmac_sha256_x2(const Pbkdf2Job& a, const Pbkdf2Job& b, std::uint32_t iterations);

}  // namespace kaldren
