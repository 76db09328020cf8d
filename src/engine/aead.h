#pragma once
// Authenticated ciphers of a container slot (AES-256-GCM, ChaCha20-Poly1305)
// on OpenSSL EVP, usable in chunks or in one shot; both produce the same bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/file_io.h"
#include "core/secret.h"

struct evp_cipher_ctx_st;

namespace kaldren {

using Tag = std::array<std::uint8_t, 16>;

// One encryption or decryption of one slot, fed in chunks.
class AeadStream {
  public:
    enum class Mode { Encrypt, Decrypt };
    // cipher_id 0 or 1; `nonce` must be 12 bytes. Throws OperationError otherwise.
    // Containers never use associated data; `aad` exists for the published
    // test vectors, which do.
    AeadStream(int cipher_id, const Key32& key, std::span<const std::uint8_t> nonce, Mode mode,
               std::span<const std::uint8_t> aad = {});
    AeadStream(AeadStream&&) noexcept;
    AeadStream& operator=(AeadStream&&) noexcept;
    ~AeadStream();

    // Transforms in.size() bytes into out (same size; may be the same buffer).
    void update(std::span<const std::uint8_t> in, std::uint8_t* out);
    // Encryption: the tag over everything fed.
    Tag finish_encrypt();
    // Decryption: whether `tag` authenticates everything fed. A tag that is
    // not 16 bytes long never does.
    bool finish_decrypt(std::span<const std::uint8_t> tag);

  private:
    evp_cipher_ctx_st* ctx_ = nullptr;
    Mode mode_;
};

// The cipher object of one slot, as _build_cipher returns it.
class SlotCipher {
  public:
    SlotCipher(int cipher_id, const Key32& key, std::span<const std::uint8_t> nonce);
    struct Sealed {
        Bytes ciphertext;
        Tag tag;
    };
    Sealed encrypt(std::span<const std::uint8_t> plaintext) const;
    // Throws OperationError when the tag does not authenticate.
    Bytes decrypt(std::span<const std::uint8_t> ciphertext,
                  std::span<const std::uint8_t> tag) const;
    AeadStream stream(AeadStream::Mode mode) const;

  private:
    int cipher_id_;
    Key32 key_;
    Bytes nonce_;
};

// Id 0 gives AES-256-GCM and id 1 ChaCha20-Poly1305; id 2 and every other id
// fail with an OperationError.
SlotCipher _build_cipher(int cipher_id, const Key32& key, std::span<const std::uint8_t> nonce);

}  // namespace kaldren
