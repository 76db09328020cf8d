// Published AEAD test vectors run through the engine's cipher layer, whole and
// in uneven chunks, so streaming gives the same bytes as one shot.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/constants.h"
#include "core/digest.h"
#include "core/errors.h"
#include "engine/aead.h"
#include "support/hex.h"

using namespace kaldren;
using kaldren::test::unhex;

namespace {

// One test vector: the cipher id picks the cipher, and every other field is hex text, where an
// empty string means no bytes.
struct Vector {
    const char* name;
    int cipher;
    const char* key;
    const char* nonce;
    const char* aad;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
};

// kGcmP and kGcmC are the plaintext and ciphertext of gcm15; gcm16 uses a shorter prefix of both,
// plus additional data.
const char* kGcmP =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b5"
    "25"
    "b16aedf5aa0de657ba637b391aafd255";
const char* kGcmC =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10568288"
    "38"
    "c5f61e6393ba7a0abcc9f662898015ad";

// gcm13 has empty plaintext, so only its tag exercises the cipher.
const Vector kVectors[] = {
    // The published GCM test cases with 256-bit keys (13 to 16).
    {"gcm13", CIPHER_AES, "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"gcm14", CIPHER_AES, "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"gcm15", CIPHER_AES, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888", "", kGcmP, kGcmC, "b094dac5d93471bdec1a502270e3cc6c"},
    {"gcm16", CIPHER_AES, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b"
     "525"
     "b16aedf5aa0de657ba637b39",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828"
     "838"
     "c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
    // RFC 8439, section 2.8.2.
    {"rfc8439", CIPHER_CHACHA20, "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f",
     "070000004041424344454647", "50515253c0c1c2c3c4c5c6c7",
     "4c616469657320616e642047656e746c656d656e206f662074686520636c617373206f66202739393a20496620492"
     "0"
     "636f756c64206f6666657220796f75206f6e6c79206f6e652074697020666f7220746865206675747572652c20737"
     "5"
     "6e73637265656e20776f756c642062652069742e",
     "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da927"
     "28b"
     "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d"
     "7bc"
     "3ff4def08e4b7a9de576d26586cec64b6116",
     "1ae10b594f09e26a7e902ecbd0600691"},
};

// Every key here is 64 hex digits, 32 bytes, and they are copied from the start of k.bytes.
Key32 key_of(const char* hex) {
    Key32 k;
    auto b = unhex(hex);
    std::copy(b.begin(), b.end(), k.bytes.begin());
    return k;
}

}  // namespace

TEST(AeadVectors, EncryptAndDecryptInChunksOfEverySize) {
    for (const Vector& v : kVectors) {
        const Key32 key = key_of(v.key);
        const auto nonce = unhex(v.nonce), aad = unhex(v.aad), pt = unhex(v.plaintext);
        // Sizes 1, 7 and 64 split the data unevenly across block boundaries, and pt.size()+1 sends
        // it all in one update. For gcm13 both loops run zero times and only the tag is compared.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, pt.size() + 1}) {
            SCOPED_TRACE(std::string(v.name) + " chunk " + std::to_string(chunk));
            AeadStream enc(v.cipher, key, nonce, AeadStream::Mode::Encrypt, aad);
            Bytes ct(pt.size());
            // Each chunk's output is written at the input's own offset, so every update must emit
            // exactly as many bytes as it takes in.
            for (std::size_t off = 0; off < pt.size(); off += chunk) {
                const std::size_t n = std::min(chunk, pt.size() - off);
                enc.update(std::span(pt).subspan(off, n), ct.data() + off);
            }
            // The tag is produced only after the last update, so it covers the whole stream.
            const Tag tag = enc.finish_encrypt();
            EXPECT_EQ(to_hex(ct), v.ciphertext);
            EXPECT_EQ(to_hex(tag), v.tag);

            // Decryption uses the same key, nonce and additional data. The plaintext comes out
            // chunk by chunk before finish_decrypt checks the tag.
            AeadStream dec(v.cipher, key, nonce, AeadStream::Mode::Decrypt, aad);
            Bytes back(ct.size());
            for (std::size_t off = 0; off < ct.size(); off += chunk) {
                const std::size_t n = std::min(chunk, ct.size() - off);
                dec.update(std::span(ct).subspan(off, n), back.data() + off);
            }
            EXPECT_TRUE(dec.finish_decrypt(tag));
            EXPECT_EQ(back, pt);
        }
    }
}

TEST(AeadVectors, AnyChangedBitOrShortTagFailsAuthentication) {
    // kVectors[2] is gcm15, which has no additional data; that matches the one-shot decrypt, which
    // is given none.
    const Vector& v = kVectors[2];
    const Key32 key = key_of(v.key);
    const SlotCipher cipher = _build_cipher(v.cipher, key, unhex(v.nonce));
    const auto ct = unhex(v.ciphertext), tag = unhex(v.tag);
    EXPECT_EQ(to_hex(cipher.decrypt(ct, tag)), v.plaintext);
    auto bad_ct = ct;
    // Flipping the low bit of one ciphertext byte must be caught by the tag check.
    bad_ct[10] ^= 1;
    EXPECT_THROW(cipher.decrypt(bad_ct, tag), OperationError);
    auto bad_tag = tag;
    // Flipping the top bit of the last tag byte must fail too.
    bad_tag[15] ^= 0x80;
    EXPECT_THROW(cipher.decrypt(ct, bad_tag), OperationError);
    // A 15-byte prefix of the correct tag must not be accepted as a shorter tag.
    EXPECT_THROW(cipher.decrypt(ct, std::span(tag).first(15)), OperationError);
}

// Id 2 is refused with a message pointing to the cascade functions. Any other unknown id is
// printed as two lowercase hex digits: 5 gives 0x05 and 255 gives 0xff.
TEST(BuildCipher, RefusesTheCascadeAndUnknownIdsWithExactMessages) {
    const Key32 key;
    const Bytes nonce(12);
    const struct {
        int id;
        const char* message;
    } cases[] = {
        {2, "Cascade cipher must use _cascade_encrypt / _cascade_decrypt directly."},
        {5, "Unsupported cipher ID: 0x05"},
        {255, "Unsupported cipher ID: 0xff"},
        {3, "Unsupported cipher ID: 0x03"},
    };
    for (const auto& c : cases) {
        try {
            // If the call returns normally, a failure naming the id is recorded.
            _build_cipher(c.id, key, nonce);
            ADD_FAILURE() << c.id;
        } catch (const OperationError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
