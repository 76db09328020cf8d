#include "engine/pbkdf2.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kaldren {

void pbkdf2_hmac_sha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                        std::uint32_t iterations, std::span<std::uint8_t> out) {
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
}

void pbkdf2_hmac_sha256_x2(const Pbkdf2Job& a, const Pbkdf2Job& b, std::uint32_t iterations) {
    pbkdf2_hmac_sha256(a.password, a.salt, iterations, a.out);
    pbkdf2_hmac_sha256(b.password, b.salt, iterations, b.out);
}

}  // namespace kaldren
