// The in-memory cascade (_cascade_encrypt / _cascade_decrypt) and the file
// engine's streaming cascade must be the same cipher: each opens what the
// other wrote.
#include <gtest/gtest.h>

#include <string>

#include "core/constants.h"
#include "core/errors.h"
#include "engine/container_format.h"
#include "engine/file_ops.h"
#include "engine/keys.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;
using test::read_bytes;
using test::write_bytes;

namespace {

// A drive identifier of 64 characters, passed to every encryption and decryption in this file.
const std::string kUsb(64, 'c');
// More than one streaming chunk (1 MiB), so chunk boundaries are crossed.
constexpr std::size_t kSize = (1 << 20) + 17;

// Appends the low width bytes of v, least significant first: put_le(b, 9, 2) appends 09 00.
void put_le(Bytes& b, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes one cascade layer as salt, nonce, tag, a 4-byte little-endian ciphertext length, then the
// ciphertext itself.
void put_layer(Bytes& b, const Bytes& salt, const Bytes& nonce, const Bytes& tag, const Bytes& ct) {
    b.insert(b.end(), salt.begin(), salt.end());
    b.insert(b.end(), nonce.begin(), nonce.end());
    b.insert(b.end(), tag.begin(), tag.end());
    put_le(b, ct.size(), 4);
    b.insert(b.end(), ct.begin(), ct.end());
}

}  // namespace

class Cascade : public test::TempHome {};

TEST_F(Cascade, InMemoryDecryptionOpensBothSlotsTheFileEngineStreamed) {
    const Bytes data = test::random_data(kSize, 7);
    const Bytes decoy = test::random_data(300, 8);
    const fs::path src = home() / "plain.bin";
    write_bytes(src, data);
    // Passing a duress password with decoy data adds a second slot, which the header checks below
    // require.
    const fs::path c = encrypt_file(src, "real pw", kUsb, 0, "duress pw", decoy, CIPHER_CASCADE);
    const ContainerHeader h = read_header(read_bytes(c));
    ASSERT_EQ(h.version, 4);
    ASSERT_TRUE(h.has_decoy);

    // Each slot is opened straight from its header fields, bypassing the streaming reader.
    EXPECT_EQ(_cascade_decrypt(h.salt1, h.nonce1, h.tag1, h.salt2, h.nonce2, h.tag2, h.ct2,
                               "real pw", kUsb),
              data);
    EXPECT_EQ(_cascade_decrypt(h.d_salt1, h.d_nonce1, h.d_tag1, h.d_salt2, h.d_nonce2, h.d_tag2,
                               h.d_ct2, "duress pw", kUsb),
              decoy);
    // The real password does not open the decoy slot, nor the real slot under
    // another drive identifier.
    EXPECT_THROW(_cascade_decrypt(h.d_salt1, h.d_nonce1, h.d_tag1, h.d_salt2, h.d_nonce2, h.d_tag2,
                                  h.d_ct2, "real pw", kUsb),
                 OperationError);
    EXPECT_THROW(_cascade_decrypt(h.salt1, h.nonce1, h.tag1, h.salt2, h.nonce2, h.tag2, h.ct2,
                                  "real pw", std::string(64, 'd')),
                 OperationError);
}

TEST_F(Cascade, ContainerBuiltFromInMemoryEncryptionOpensThroughTheStreamingReader) {
    const Bytes data = test::random_data(kSize, 9);
    const CascadeSlot s = _cascade_encrypt(data, "pw", kUsb);
    // Both layers' ciphertexts match the data length exactly, and each layer has its own salt.
    ASSERT_EQ(s.ct1.size(), data.size());
    ASSERT_EQ(s.ct2.size(), data.size());
    EXPECT_NE(s.salt1, s.salt2);
    EXPECT_NE(s.ct1, data);

    // magic | version 4 | flags 0 | cipher 2 | limit 9 | layer 1 | layer 2
    Bytes c(MAGIC.begin(), MAGIC.end());
    c.push_back(FORMAT_VER_4);
    c.push_back(0);
    c.push_back(CIPHER_CASCADE);
    // Attempt limit 9 as two little-endian bytes, read back below as max_attempts.
    put_le(c, 9, 2);
    put_layer(c, s.salt1, s.nonce1, s.tag1, s.ct1);
    put_layer(c, s.salt2, s.nonce2, s.tag2, s.ct2);
    // 109 fixed bytes plus both ciphertexts; a change in the layout will fail this count before it
    // reaches the reader.
    ASSERT_EQ(c.size(), 109 + 2 * data.size());
    const fs::path path = home() / "built.bin.kaldren";
    write_bytes(path, c);

    const VerifyResult v = verify_file(path, "pw", kUsb);
    EXPECT_TRUE(v.ok) << v.text;
    EXPECT_NE(v.text.find("Format v4  ·  CASCADE  ·  Attempts limit: 9"), std::string::npos)
        << v.text;
    // A single trailing space in the password must fail authentication.
    EXPECT_FALSE(verify_file(path, "pw ", kUsb).ok);

    // Decryption writes the plain file and removes the container, and the attempt limit comes from
    // the hand-built header.
    const DecryptResult r = decrypt_file(path, "pw", kUsb);
    EXPECT_EQ(r.max_attempts, 9);
    EXPECT_EQ(read_bytes(r.path), data);
    EXPECT_FALSE(fs::exists(path));
}
