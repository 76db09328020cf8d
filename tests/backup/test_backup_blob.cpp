/*
 * Checks the backup blob format and its readers and writers, confirming the layout with OpenSSL on
 * its own: a PBKDF2-SHA256 key with 1,000,000 rounds and AES-256-GCM over the bytes after the
 * 44-byte header. Tests cover in-memory encryption and decryption, the empty-data case, and the
 * file-descriptor path that encrypts and streams in BLOB_CHUNK pieces with a separately derived
 * key and salt.
 */
#include <fcntl.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/backup_blob.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

// Opens a blob with OpenSSL's own PBKDF2 and AES-256-GCM, following the blob
// layout from scratch: salt 0-16, nonce 16-28, tag 28-44, ciphertext after.
std::optional<std::vector<std::uint8_t>> independent_open(const std::vector<std::uint8_t>& blob,
                                                          const std::string& password) {
    // Anything shorter cannot hold salt, nonce and tag.
    if (blob.size() < 44) return std::nullopt;
    unsigned char key[32];
    // The first 16 blob bytes are the salt for the 32-byte key.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), blob.data(), 16,
                          1'000'000, EVP_sha256(), 32, key) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // GCM output is as long as its input, so the extra 16 bytes are only headroom for the final
    // call.
    std::vector<std::uint8_t> out(blob.size() - 44 + 16);
    int len = 0, fin = 0;
    // The && chain stops at the first failing step, and the context is freed below whichever step
    // failed.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, blob.data() + 16) == 1 &&
              EVP_DecryptUpdate(ctx, out.data(), &len, blob.data() + 44,
                                static_cast<int>(blob.size() - 44)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                  const_cast<std::uint8_t*>(blob.data() + 28)) == 1 &&
              EVP_DecryptFinal_ex(ctx, out.data() + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    // The plaintext length is what Update and Final wrote together.
    out.resize(static_cast<std::size_t>(len + fin));
    return out;
}

}  // namespace

TEST(BackupBlob, InMemoryBlobHasTheLayoutAndOpensElsewhere) {
    const std::vector<std::uint8_t> data = test::random_data(1000, 5);
    const Bytes blob = _encrypt_backup_blob(data, "pässword");
    // GCM adds no padding: 1000 bytes of data give a 1044-byte blob.
    ASSERT_EQ(blob.size(), 44u + data.size());
    EXPECT_EQ(independent_open(blob, "pässword"), data);

    const SecretBytes back = _decrypt_backup_blob(blob, "pässword");
    EXPECT_EQ(back.vec(), data);
    EXPECT_THROW(_decrypt_backup_blob(blob, "password"), OperationError);

    Bytes damaged = blob;
    // Byte 500 lies in the ciphertext, so a single flipped bit fails authentication.
    damaged[500] ^= 1;
    EXPECT_THROW(_decrypt_backup_blob(damaged, "pässword"), OperationError);
    // Cut inside the tag: split at 16, 28 and 44 regardless, it never opens.
    EXPECT_THROW(_decrypt_backup_blob(std::span(blob).first(43), "pässword"), OperationError);
}

TEST(BackupBlob, EmptyDataGivesA44ByteBlobWithFreshSaltAndNonce) {
    const Bytes a = _encrypt_backup_blob({}, "pw");
    const Bytes b = _encrypt_backup_blob({}, "pw");
    ASSERT_EQ(a.size(), 44u);
    // The salt and nonce, the first 28 bytes, differ between two calls with the same input.
    EXPECT_NE(Bytes(a.begin(), a.begin() + 28), Bytes(b.begin(), b.begin() + 28));
    EXPECT_TRUE(_decrypt_backup_blob(a, "pw").vec().empty());
}

TEST(BackupBlob, StreamedBlobSpanningSeveralChunksRoundTrips) {
    test::TempDir dir;
    // Two and a half chunks, so the writer and the reader both cross chunk edges.
    const std::vector<std::uint8_t> data = test::random_data(BLOB_CHUNK * 5 / 2 + 3, 9);
    test::write_bytes(dir / "in", data);
    const BlobSalt salt = new_blob_salt();
    const Key32 key = _derive_backup_key("pw", salt);
    {
        UniqueFd in = open_or_throw(dir / "in", O_RDONLY);
        UniqueFd out = open_or_throw(dir / "blob", O_RDWR | O_CREAT | O_TRUNC, 0600);
        // The return value is the number of plaintext bytes encrypted.
        EXPECT_EQ(encrypt_fd_to_blob(in.get(), dir / "in", out.get(), dir / "blob", key, salt),
                  data.size());
    }
    const std::vector<std::uint8_t> blob = test::read_bytes(dir / "blob");
    ASSERT_EQ(blob.size(), 44u + data.size());
    EXPECT_EQ(_decrypt_backup_blob(blob, "pw").vec(), data);

    UniqueFd fd = open_or_throw(dir / "blob", O_RDONLY);
    // The salt read back from the blob header equals the one the key was derived from.
    EXPECT_EQ(read_blob_salt(fd.get(), dir / "blob"), salt);
    std::vector<std::uint8_t> streamed;
    EXPECT_TRUE(stream_blob(fd.get(), dir / "blob", key, [&](std::span<const std::uint8_t> c) {
        streamed.insert(streamed.end(), c.begin(), c.end());
    }));
    EXPECT_EQ(streamed, data);

    Key32 wrong = key;
    wrong.bytes[0] ^= 1;
    EXPECT_FALSE(stream_blob(fd.get(), dir / "blob", wrong));
}
