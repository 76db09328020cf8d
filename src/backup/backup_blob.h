#pragma once
// The backup blob: salt (16) | nonce (12) | tag (16) | AES-256-GCM ciphertext,
// keyed by PBKDF2-HMAC-SHA256 of the backup password alone (no drive id).
// Blobs are written and read in chunks, so memory stays bounded whatever the
// size of the file they hold; the one-shot functions serve small data.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/file_io.h"
#include "core/secret.h"
#include "engine/aead.h"

namespace kaldren {

inline constexpr std::size_t BLOB_NONCE_OFFSET = 16;
inline constexpr std::size_t BLOB_TAG_OFFSET = 28;
inline constexpr std::size_t BLOB_HEADER_SIZE = 44;
// Blobs are read and written this many bytes at a time.
inline constexpr std::size_t BLOB_CHUNK = 1 << 20;

using BlobSalt = std::array<std::uint8_t, 16>;

// PBKDF2-HMAC-SHA256 over the password's UTF-8 bytes, PBKDF2_ITERS, 32 bytes.
Key32 _derive_backup_key(std::string_view password, std::span<const std::uint8_t> salt);

// Two backup keys derived together, in about the time of one where the
// hardware allows (old and new key of a re-encryption, or two blobs' keys).
void derive_backup_key_pair(std::string_view password_a, std::span<const std::uint8_t> salt_a,
                            std::string_view password_b, std::span<const std::uint8_t> salt_b,
                            Key32& key_a, Key32& key_b);

BlobSalt new_blob_salt();

// Whole blob in memory, with a fresh salt and nonce.
Bytes _encrypt_backup_blob(std::span<const std::uint8_t> data, std::string_view password);
// The plaintext. Throws OperationError when the password is wrong or the
// blob damaged; a blob is split at offsets 16, 28 and 44 whatever its length,
// so one shorter than 44 bytes never opens.
SecretBytes _decrypt_backup_blob(std::span<const std::uint8_t> blob, std::string_view password);

// Writes a blob to `fd` from offset 0: the header first (with a placeholder
// tag), then each fed chunk encrypted, then the tag in its place.
class BlobWriter {
  public:
    BlobWriter(int fd, std::filesystem::path path, const Key32& key, const BlobSalt& salt);
    // Encrypts `chunk` in place (it is consumed) and appends it.
    void feed(std::span<std::uint8_t> chunk);
    // Writes the tag; returns the number of plaintext bytes fed.
    std::uint64_t finish();

  private:
    int fd_;
    std::filesystem::path path_;
    AeadStream stream_;
    std::uint64_t written_ = 0;
};

// Encrypts everything `in_fd` yields until its end into a blob on `out_fd`.
// Returns the plaintext length.
std::uint64_t encrypt_fd_to_blob(int in_fd, const std::filesystem::path& in_path, int out_fd,
                                 const std::filesystem::path& out_path, const Key32& key,
                                 const BlobSalt& salt);

// The salt of the blob file open on `fd`, or nothing when the blob is too
// short to ever open (under 44 bytes).
std::optional<BlobSalt> read_blob_salt(int fd, const std::filesystem::path& path);

// Plaintext chunks as they are decrypted (not yet authenticated).
using BlobSink = std::function<void(std::span<const std::uint8_t>)>;

// Streams the blob open on `fd` through AES-256-GCM with `key`, handing each
// plaintext chunk to `sink` when one is given. Returns whether the tag
// verified; until then the plaintext must not be trusted or kept. I/O
// failures throw SystemError.
bool stream_blob(int fd, const std::filesystem::path& path, const Key32& key,
                 const BlobSink& sink = {});

}  // namespace kaldren
