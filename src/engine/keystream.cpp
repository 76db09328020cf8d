/*
 * Produces random bytes by encrypting zeros with AES-256-CTR under a key and IV drawn once per
 * object from random_bytes. The constructor starts the cipher, each fill call continues the same
 * keystream, and the destructor frees the context.
 */
#include "engine/keystream.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

#include "core/random.h"
#include "core/secret.h"

namespace kaldren {

RandomStream::RandomStream() {
    SecretArray<32> key;
    std::uint8_t iv[16];
    random_bytes(key.bytes);
    random_bytes(iv);
    ctx_ = EVP_CIPHER_CTX_new();
    if (!ctx_ || EVP_EncryptInit_ex(ctx_, EVP_aes_256_ctr(), nullptr, key.data(), iv) != 1) {
        if (ctx_) EVP_CIPHER_CTX_free(ctx_);
        ctx_ = nullptr;
        throw std::runtime_error("cannot start the random stream");
    }
}

RandomStream::~RandomStream() {
    if (ctx_) EVP_CIPHER_CTX_free(ctx_);
}

void RandomStream::fill(std::span<std::uint8_t> out) {
    // Encrypting zeros in CTR mode yields the bare keystream, so the buffer is cleared and then
    // encrypted in place.
    std::memset(out.data(), 0, out.size());
    int outl = 0;
    if (EVP_EncryptUpdate(ctx_, out.data(), &outl, out.data(), static_cast<int>(out.size())) != 1)
        throw std::runtime_error("random stream failed");
}

}  // namespace kaldren
