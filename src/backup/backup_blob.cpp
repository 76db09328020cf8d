/*
 * Encrypts and decrypts backup blobs with AES, using a key derived by PBKDF2 from a password and a
 * random salt. A blob is a fixed header, holding the salt, a random nonce and the authentication
 * tag, followed by ciphertext as long as the plaintext. In-memory data goes through
 * _encrypt_backup_blob and _decrypt_backup_blob. For files, BlobWriter first writes the header
 * with a zero tag, then encrypts chunks in place and writes them after it, and finish fills in the
 * tag. Reading back takes the salt from read_blob_salt to derive the key, then stream_blob
 * decrypts chunk by chunk and checks the tag last.
 */
#include "backup/backup_blob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/constants.h"
#include "core/errors.h"
#include "core/random.h"
#include "engine/pbkdf2.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

constexpr std::size_t kChunk = BLOB_CHUNK;
constexpr const char* kBlobAuthFailed = "Backup authentication failed.";

// Views the password's bytes without copying, as PBKDF2 input.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// read(2) that retries on EINTR; 0 at the end of the file.
std::size_t read_some(int fd, std::uint8_t* buf, std::size_t n, const fs::path& path) {
    for (;;) {
        const ssize_t r = ::read(fd, buf, n);
        if (r >= 0) return static_cast<std::size_t>(r);
        // Errors other than EINTR throw, naming `path`; an interrupted read is simply repeated.
        if (errno != EINTR) throw_errno(path);
    }
}

std::size_t pread_some(int fd, std::uint8_t* buf, std::size_t n, std::uint64_t offset,
                       const fs::path& path) {
    for (;;) {
        const ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(offset));
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) throw_errno(path);
    }
}

// Reads up to n bytes at offset, stopping early only at the end of the file.
std::size_t pread_full(int fd, std::uint8_t* buf, std::size_t n, std::uint64_t offset,
                       const fs::path& path) {
    std::size_t got = 0;
    // Short reads are continued at the next offset; a zero read means end of file, so the result
    // can be below n.
    while (got < n) {
        const std::size_t r = pread_some(fd, buf + got, n - got, offset + got, path);
        if (r == 0) break;
        got += r;
    }
    return got;
}

}  // namespace

Key32 _derive_backup_key(std::string_view password, std::span<const std::uint8_t> salt) {
    Key32 key;
    // The same password and salt always give the same key, which is why the salt is stored in the
    // header.
    pbkdf2_hmac_sha256(as_bytes(password), salt, PBKDF2_ITERS, std::span(key.data(), key.size()));
    return key;
}

void derive_backup_key_pair(std::string_view password_a, std::span<const std::uint8_t> salt_a,
                            std::string_view password_b, std::span<const std::uint8_t> salt_b,
                            Key32& key_a, Key32& key_b) {
    // Derives both keys in one call to the paired routine, each from its own password and salt.
    pbkdf2_hmac_sha256_x2({as_bytes(password_a), salt_a, std::span(key_a.data(), key_a.size())},
                          {as_bytes(password_b), salt_b, std::span(key_b.data(), key_b.size())},
                          PBKDF2_ITERS);
}

BlobSalt new_blob_salt() {
    BlobSalt salt;
    random_bytes(salt);
    return salt;
}

Bytes _encrypt_backup_blob(std::span<const std::uint8_t> data, std::string_view password) {
    const BlobSalt salt = new_blob_salt();
    const Key32 key = _derive_backup_key(password, salt);
    // The tag bytes stay zero until the end; 100 bytes of data make a blob of BLOB_HEADER_SIZE +
    // 100 bytes.
    Bytes blob(BLOB_HEADER_SIZE + data.size());
    std::copy(salt.begin(), salt.end(), blob.begin());
    random_bytes(std::span(blob.data() + BLOB_NONCE_OFFSET, NONCE_SIZE));
    AeadStream stream(CIPHER_AES, key, std::span(blob.data() + BLOB_NONCE_OFFSET, NONCE_SIZE),
                      AeadStream::Mode::Encrypt);
    // Empty data skips encryption but still gets a tag, so a header-only blob decrypts to empty
    // data.
    if (!data.empty()) stream.update(data, blob.data() + BLOB_HEADER_SIZE);
    const Tag tag = stream.finish_encrypt();
    std::copy(tag.begin(), tag.end(), blob.begin() + BLOB_TAG_OFFSET);
    return blob;
}

SecretBytes _decrypt_backup_blob(std::span<const std::uint8_t> blob, std::string_view password) {
    // A blob too short for its header fails with the same message as a wrong password.
    if (blob.size() < BLOB_HEADER_SIZE) throw OperationError(kBlobAuthFailed);
    // The salt is every byte before the nonce.
    const Key32 key = _derive_backup_key(password, blob.first(BLOB_NONCE_OFFSET));
    AeadStream stream(CIPHER_AES, key, blob.subspan(BLOB_NONCE_OFFSET, NONCE_SIZE),
                      AeadStream::Mode::Decrypt);
    const auto ciphertext = blob.subspan(BLOB_HEADER_SIZE);
    SecretBytes plain(ciphertext.size());
    // The plaintext exists before the tag is checked; on a mismatch the exception discards it.
    if (!ciphertext.empty()) stream.update(ciphertext, plain.data());
    if (!stream.finish_decrypt(blob.subspan(BLOB_TAG_OFFSET, TAG_SIZE)))
        throw OperationError(kBlobAuthFailed);
    return plain;
}

namespace {
std::array<std::uint8_t, NONCE_SIZE> new_nonce() {
    std::array<std::uint8_t, NONCE_SIZE> nonce;
    random_bytes(nonce);
    return nonce;
}
}  // namespace

BlobWriter::BlobWriter(int fd, fs::path path, const Key32& key, const BlobSalt& salt)
    : fd_(fd), path_(std::move(path)), stream_([&] {
          std::array<std::uint8_t, BLOB_HEADER_SIZE> header{};
          std::copy(salt.begin(), salt.end(), header.begin());
          const auto nonce = new_nonce();
          std::copy(nonce.begin(), nonce.end(), header.begin() + BLOB_NONCE_OFFSET);
          // The tag is known only at the end; zeros hold its place.
          pwrite_all(fd, header.data(), header.size(), 0, path_);
          return AeadStream(CIPHER_AES, key, nonce, AeadStream::Mode::Encrypt);
      }()) {}

// The chunk is encrypted in place, so the caller's buffer holds ciphertext afterwards.
void BlobWriter::feed(std::span<std::uint8_t> chunk) {
    if (chunk.empty()) return;
    stream_.update(chunk, chunk.data());
    // Each chunk goes right after the previous one: after 10 bytes, the next lands at
    // BLOB_HEADER_SIZE + 10.
    pwrite_all(fd_, chunk.data(), chunk.size(), BLOB_HEADER_SIZE + written_, path_);
    written_ += chunk.size();
}

// Must follow the last feed; it overwrites the zero tag and returns the data length, excluding the
// header.
std::uint64_t BlobWriter::finish() {
    const Tag tag = stream_.finish_encrypt();
    pwrite_all(fd_, tag.data(), tag.size(), BLOB_TAG_OFFSET, path_);
    return written_;
}

std::uint64_t encrypt_fd_to_blob(int in_fd, const fs::path& in_path, int out_fd,
                                 const fs::path& out_path, const Key32& key, const BlobSalt& salt) {
    BlobWriter writer(out_fd, out_path, key, salt);
    SecretBytes buf(kChunk);
    for (;;) {
        // Partial reads are fine; a zero read ends the input.
        const std::size_t n = read_some(in_fd, buf.data(), kChunk, in_path);
        if (n == 0) break;
        writer.feed(std::span(buf.data(), n));
    }
    return writer.finish();
}

// A file shorter than a header gives no salt; read errors throw instead.
std::optional<BlobSalt> read_blob_salt(int fd, const fs::path& path) {
    std::array<std::uint8_t, BLOB_HEADER_SIZE> header;
    if (pread_full(fd, header.data(), header.size(), 0, path) < BLOB_HEADER_SIZE)
        return std::nullopt;
    BlobSalt salt;
    std::copy_n(header.begin(), salt.size(), salt.begin());
    return salt;
}

// The sink receives plaintext before the tag is verified; only a true result shows that the data
// was authentic. A short header returns false.
bool stream_blob(int fd, const fs::path& path, const Key32& key, const BlobSink& sink) {
    std::array<std::uint8_t, BLOB_HEADER_SIZE> header;
    if (pread_full(fd, header.data(), header.size(), 0, path) < BLOB_HEADER_SIZE) return false;
    AeadStream stream(CIPHER_AES, key, std::span(header.data() + BLOB_NONCE_OFFSET, NONCE_SIZE),
                      AeadStream::Mode::Decrypt);
    SecretBytes buf(kChunk);
    std::uint64_t offset = BLOB_HEADER_SIZE;
    for (;;) {
        const std::size_t n = pread_full(fd, buf.data(), kChunk, offset, path);
        if (n == 0) break;
        stream.update(std::span(buf.data(), n), buf.data());
        if (sink) sink(std::span<const std::uint8_t>(buf.data(), n));
        offset += n;
        // pread_full stops short only at end of file. With kChunk + 5 data bytes, the second read
        // returns 5, and no third read is made.
        if (n < kChunk) break;
    }
    return stream.finish_decrypt(std::span(header.data() + BLOB_TAG_OFFSET, TAG_SIZE));
}

}  // namespace kaldren
