/*
 * Derives 32-byte keys by PBKDF2-HMAC-SHA256 over "password:usb_id" with a salt and PBKDF2_ITERS
 * rounds, singly or two at once. The cascade helpers build on it: encryption seals the data with
 * AES-256-GCM under a ":L1" password key, then seals that ciphertext with ChaCha20-Poly1305 under
 * a ":L2" key, and decryption peels the layers in reverse order.
 */
#include "engine/keys.h"

#include "core/constants.h"
#include "core/random.h"
#include "engine/aead.h"
#include "engine/pbkdf2.h"

namespace kaldren {

namespace {

// "{password}:{usb_id}" as UTF-8 bytes, wiped when done.
SecretString derivation_input(std::string_view password, std::string_view usb_id) {
    SecretString s;
    // Reserving the full length first lets both appends fit the buffer already allocated, so the
    // secret is not spread over reallocated buffers.
    s.str().reserve(password.size() + 1 + usb_id.size());
    s.str().append(password).append(":").append(usb_id);
    return s;
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Bytes fresh(std::size_t n) {
    Bytes b(n);
    random_bytes(b);
    return b;
}

SecretString layer_password(std::string_view password, const char* label) {
    SecretString s;
    // Three extra bytes fit the labels used here, ":L1" and ":L2".
    s.str().reserve(password.size() + 3);
    s.str().append(password).append(label);
    return s;
}

}  // namespace

Key32 _derive_key(std::string_view password, std::span<const std::uint8_t> salt,
                  std::string_view usb_id) {
    const SecretString input = derivation_input(password, usb_id);
    Key32 key;
    pbkdf2_hmac_sha256(as_bytes(input.str()), salt, PBKDF2_ITERS, key.bytes);
    return key;
}

void derive_key_pair(const KeyRequest& a, const KeyRequest& b, Key32& out_a, Key32& out_b) {
    const SecretString in_a = derivation_input(a.password, a.usb_id);
    const SecretString in_b = derivation_input(b.password, b.usb_id);
    // Both inputs run with the same iteration count in one call, so a pair costs one combined
    // derivation instead of two in sequence.
    pbkdf2_hmac_sha256_x2({as_bytes(in_a.str()), a.salt, out_a.bytes},
                          {as_bytes(in_b.str()), b.salt, out_b.bytes}, PBKDF2_ITERS);
}

CascadeSlot _cascade_encrypt(std::span<const std::uint8_t> data, std::string_view password,
                             std::string_view usb_id) {
    CascadeSlot s;
    // Each layer gets its own fresh salt and nonce, so the two keys differ even though both
    // passwords start alike.
    s.salt1 = fresh(SALT_SIZE);
    s.nonce1 = fresh(NONCE_SIZE);
    s.salt2 = fresh(SALT_SIZE);
    s.nonce2 = fresh(NONCE_SIZE);
    const SecretString p1 = layer_password(password, ":L1");
    const SecretString p2 = layer_password(password, ":L2");
    // The two layer keys are independent, so they are derived together.
    Key32 key1, key2;
    derive_key_pair({p1.str(), s.salt1, usb_id}, {p2.str(), s.salt2, usb_id}, key1, key2);
    SlotCipher::Sealed inner = SlotCipher(CIPHER_AES, key1, s.nonce1).encrypt(data);
    // The outer layer encrypts the inner ciphertext, so ct2 wraps ct1 and tag1 stays separate.
    SlotCipher::Sealed outer =
        SlotCipher(CIPHER_CHACHA20, key2, s.nonce2).encrypt(inner.ciphertext);
    s.ct1 = std::move(inner.ciphertext);
    s.tag1.assign(inner.tag.begin(), inner.tag.end());
    s.ct2 = std::move(outer.ciphertext);
    s.tag2.assign(outer.tag.begin(), outer.tag.end());
    return s;
}

Bytes _cascade_decrypt(std::span<const std::uint8_t> salt1, std::span<const std::uint8_t> nonce1,
                       std::span<const std::uint8_t> tag1, std::span<const std::uint8_t> salt2,
                       std::span<const std::uint8_t> nonce2, std::span<const std::uint8_t> tag2,
                       std::span<const std::uint8_t> ct2, std::string_view password,
                       std::string_view usb_id) {
    Bytes ct1;
    {
        const SecretString p2 = layer_password(password, ":L2");
        const Key32 key2 = _derive_key(p2.str(), salt2, usb_id);
        ct1 = SlotCipher(CIPHER_CHACHA20, key2, nonce2).decrypt(ct2, tag2);
    }
    const SecretString p1 = layer_password(password, ":L1");
    const Key32 key1 = _derive_key(p1.str(), salt1, usb_id);
    return SlotCipher(CIPHER_AES, key1, nonce1).decrypt(ct1, tag1);
}

}  // namespace kaldren
