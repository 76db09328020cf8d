/*
 * Computes a SHA-256 digest with OpenSSL's one-shot EVP_Digest and writes it out as two lowercase
 * hex characters per byte.
 */
#include "support/independent_digest.h"

#include <openssl/evp.h>

namespace kaldren::test {

std::string independent_sha256_hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // The high nibble comes first, so byte 0x3a becomes "3a".
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

}  // namespace kaldren::test
