#pragma once
// Key derivation from a password and a drive identifier, and the two-layer
// cascade built on it.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/file_io.h"
#include "core/secret.h"

namespace kaldren {

// PBKDF2-HMAC-SHA256 over the UTF-8 text "{password}:{usb_id}", PBKDF2_ITERS
// iterations, 32 bytes.
Key32 _derive_key(std::string_view password, std::span<const std::uint8_t> salt,
                  std::string_view usb_id);

// Two independent _derive_key results computed together (as fast as the
// hardware allows, and in the same time whichever of them is later used).
struct KeyRequest {
    std::string_view password;
    std::span<const std::uint8_t> salt;
    std::string_view usb_id;
};
void derive_key_pair(const KeyRequest& a, const KeyRequest& b, Key32& out_a, Key32& out_b);

// The eight values of a cascade slot, in container order.
struct CascadeSlot {
    Bytes salt1, nonce1, tag1, ct1, salt2, nonce2, tag2, ct2;
};

CascadeSlot _cascade_encrypt(std::span<const std::uint8_t> data, std::string_view password,
                             std::string_view usb_id);
// Fails with OperationError at layer 2 (before key 1 is derived) or layer 1.
Bytes _cascade_decrypt(std::span<const std::uint8_t> salt1, std::span<const std::uint8_t> nonce1,
                       std::span<const std::uint8_t> tag1, std::span<const std::uint8_t> salt2,
                       std::span<const std::uint8_t> nonce2, std::span<const std::uint8_t> tag2,
                       std::span<const std::uint8_t> ct2, std::string_view password,
                       std::string_view usb_id);

}  // namespace kaldren
