/*
 * Wraps OpenSSL EVP AEAD contexts. An AeadStream owns one EVP_CIPHER_CTX set up for one direction
 * with key, nonce and optional associated data; callers feed update any number of times and then
 * call one finish method. SlotCipher holds the cipher id, key and nonce and builds a fresh stream
 * for each encrypt or decrypt, so its one-shot results match feeding the same bytes through
 * stream().
 */
#include "engine/aead.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "core/constants.h"
#include "core/errors.h"

namespace kaldren {

namespace {

const EVP_CIPHER* evp_for(int cipher_id) {
    switch (cipher_id) {
        case CIPHER_AES:
            return EVP_aes_256_gcm();
        case CIPHER_CHACHA20:
            return EVP_chacha20_poly1305();
        case CIPHER_CASCADE:
            throw OperationError(
                "Cascade cipher must use _cascade_encrypt / _cascade_decrypt directly.");
        default: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "Unsupported cipher ID: 0x%02x", cipher_id);
            throw OperationError(buf);
        }
    }
}

[[noreturn]] void openssl_failure(const char* what) {
    throw std::runtime_error(std::string("OpenSSL ") + what + " failed");
}

}  // namespace

AeadStream::AeadStream(int cipher_id, const Key32& key, std::span<const std::uint8_t> nonce,
                       Mode mode, std::span<const std::uint8_t> aad)
    : mode_(mode) {
    const EVP_CIPHER* cipher = evp_for(cipher_id);
    if (nonce.size() != NONCE_SIZE) throw OperationError("Invalid nonce length.");
    ctx_ = EVP_CIPHER_CTX_new();
    if (!ctx_) openssl_failure("context allocation");
    const int enc = mode == Mode::Encrypt ? 1 : 0;
    // The cipher is chosen first with no key, so the IV length can be set to NONCE_SIZE before the
    // second call supplies key and nonce. On any failure the context is freed before the throw,
    // since a constructor that throws gets no destructor call.
    if (EVP_CipherInit_ex(ctx_, cipher, nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(NONCE_SIZE), nullptr) !=
            1 ||
        EVP_CipherInit_ex(ctx_, nullptr, nullptr, key.data(), nonce.data(), enc) != 1) {
        EVP_CIPHER_CTX_free(ctx_);
        ctx_ = nullptr;
        openssl_failure("cipher initialisation");
    }
    int outl = 0;
    // Associated data goes in with a null output buffer, before any update.
    if (!aad.empty() &&
        EVP_CipherUpdate(ctx_, nullptr, &outl, aad.data(), static_cast<int>(aad.size())) != 1) {
        EVP_CIPHER_CTX_free(ctx_);
        ctx_ = nullptr;
        openssl_failure("associated data");
    }
}

// The source is left with a null context, so its destructor frees nothing.
AeadStream::AeadStream(AeadStream&& o) noexcept
    : ctx_(std::exchange(o.ctx_, nullptr)), mode_(o.mode_) {}

AeadStream& AeadStream::operator=(AeadStream&& o) noexcept {
    if (this != &o) {
        if (ctx_) EVP_CIPHER_CTX_free(ctx_);
        ctx_ = std::exchange(o.ctx_, nullptr);
        mode_ = o.mode_;
    }
    return *this;
}

AeadStream::~AeadStream() {
    // EVP_CIPHER_CTX_free cleanses the key schedule.
    if (ctx_) EVP_CIPHER_CTX_free(ctx_);
}

void AeadStream::update(std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::size_t done = 0;
    while (done < in.size()) {
        // EVP lengths are int, so input goes in pieces of at most 2^30 bytes. These modes return
        // exactly as many bytes as they take, so any other count is treated as a failure.
        const int n = static_cast<int>(std::min<std::size_t>(in.size() - done, 1u << 30));
        int outl = 0;
        if (EVP_CipherUpdate(ctx_, out + done, &outl, in.data() + done, n) != 1 || outl != n)
            openssl_failure("cipher update");
        done += static_cast<std::size_t>(n);
    }
}

Tag AeadStream::finish_encrypt() {
    // Final emits no data for these modes but still takes an output buffer.
    std::uint8_t scratch[32];
    int outl = 0;
    Tag tag{};
    if (EVP_CipherFinal_ex(ctx_, scratch, &outl) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tag.size()),
                            tag.data()) != 1)
        openssl_failure("tag computation");
    return tag;
}

bool AeadStream::finish_decrypt(std::span<const std::uint8_t> tag) {
    if (tag.size() != TAG_SIZE) return false;
    // OpenSSL takes a non-const pointer but only reads the tag.
    Tag copy{};
    std::copy(tag.begin(), tag.end(), copy.begin());
    // The expected tag must be set before Final, which then returns 1 only when it matches.
    if (EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(copy.size()),
                            copy.data()) != 1)
        return false;
    std::uint8_t scratch[32];
    int outl = 0;
    return EVP_CipherFinal_ex(ctx_, scratch, &outl) == 1;
}

SlotCipher::SlotCipher(int cipher_id, const Key32& key, std::span<const std::uint8_t> nonce)
    : cipher_id_(cipher_id), key_(key), nonce_(nonce.begin(), nonce.end()) {
    // Called only for its throw, so a bad id fails at construction rather than on first use.
    evp_for(cipher_id);  // refuses the cascade and unknown ids now
}

SlotCipher::Sealed SlotCipher::encrypt(std::span<const std::uint8_t> plaintext) const {
    AeadStream s = stream(AeadStream::Mode::Encrypt);
    Sealed out;
    out.ciphertext.resize(plaintext.size());
    s.update(plaintext, out.ciphertext.data());
    out.tag = s.finish_encrypt();
    return out;
}

Bytes SlotCipher::decrypt(std::span<const std::uint8_t> ciphertext,
                          std::span<const std::uint8_t> tag) const {
    AeadStream s = stream(AeadStream::Mode::Decrypt);
    Bytes out(ciphertext.size());
    s.update(ciphertext, out.data());
    if (!s.finish_decrypt(tag)) {
        // Plaintext whose tag failed is wiped before the throw and never returned.
        wipe(out);
        throw OperationError("Authentication tag mismatch.");
    }
    return out;
}

AeadStream SlotCipher::stream(AeadStream::Mode mode) const {
    return AeadStream(cipher_id_, key_, nonce_, mode);
}

SlotCipher _build_cipher(int cipher_id, const Key32& key, std::span<const std::uint8_t> nonce) {
    return SlotCipher(cipher_id, key, nonce);
}

}  // namespace kaldren
