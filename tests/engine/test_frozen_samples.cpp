// The frozen sample containers in tests/data, written once by an earlier
// engine, must open forever: through the program's own decryption and
// verification, and through a reading of docs/FORMAT.md that uses OpenSSL
// directly and none of the program's key, cipher or parsing code.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "access/attempts.h"
#include "core/text_format.h"
#include "engine/container_format.h"
#include "engine/file_ops.h"
#include "support/hex.h"
#include "support/independent_digest.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The folder holding the sample containers and samples.txt, fixed at build time by
// KALDREN_TEST_DATA.
const fs::path kDataDir = KALDREN_TEST_DATA;

// One manifest block: the expected header values, the passwords and the content each slot must
// open to. duress is set only for samples with a decoy slot.
struct Sample {
    std::string file;
    int version = 0;
    int cipher = 0;
    int max_attempts = 0;
    std::string password;
    std::optional<std::string> duress;
    Bytes plaintext;
    Bytes decoy;
};

struct Manifest {
    std::string error;  // why the manifest could not be read whole
    // drive_id must be the SHA-256 hex of drive_input, and it is the drive value used in every
    // key.
    std::string drive_input;
    std::string drive_id;
    std::vector<Sample> samples;
};

// tests/data/samples.txt: "key value" lines, a "sample" line opening each block.
// It is read while the tests are registered, so a fault is recorded, not thrown.
Manifest load_manifest() {
    Manifest m;
    std::ifstream in(kDataDir / "samples.txt");
    // An unreadable file only sets the error, and the loop below then reads nothing.
    if (!in) m.error = "cannot read " + (kDataDir / "samples.txt").string();
    std::string line;
    try {
        while (std::getline(in, line)) {
            if (line.empty() || line.front() == '#') continue;
            // The key runs up to the first space and the value is the rest, so a value may hold
            // spaces; a line with no space gives an empty value.
            const std::size_t sp = line.find(' ');
            const std::string key = line.substr(0, sp);
            const std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
            if (key == "drive-input") {
                m.drive_input = value;
            } else if (key == "drive-id") {
                m.drive_id = value;
            } else if (key == "sample") {
                // Opens a block; the keys after it fill this sample until the next "sample" line.
                m.samples.push_back(Sample{});
                m.samples.back().file = value;
            } else if (m.samples.empty()) {
                // A per-sample key before any block has no sample to go to.
                m.error = "'" + key + "' before the first sample";
            } else {
                Sample& s = m.samples.back();
                if (key == "version")
                    s.version = std::stoi(value);
                else if (key == "cipher")
                    s.cipher = std::stoi(value);
                else if (key == "max-attempts")
                    s.max_attempts = std::stoi(value);
                else if (key == "password")
                    s.password = value;
                else if (key == "duress")
                    s.duress = value;
                else if (key == "plaintext-hex")
                    s.plaintext = test::unhex(value);
                else if (key == "decoy-hex")
                    s.decoy = test::unhex(value);
                else
                    m.error = "unknown key '" + key + "'";
            }
        }
    } catch (const std::exception& e) {
        // std::stoi and unhex throw on malformed values, and reading stops at the first such line.
        m.error = "bad value in '" + line + "': " + e.what();
    }
    return m;
}

const Manifest& manifest() {
    // Loaded once, on the first call, and shared by test registration and every test.
    static const Manifest m = load_manifest();
    return m;
}

const Sample& sample(const std::string& file) {
    for (const Sample& s : manifest().samples)
        if (s.file == file) return s;
    // Thrown inside a test body, this fails only that test.
    throw std::runtime_error("no sample " + file);
}

Bytes read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string cipher_label(int cipher) {
    // Any id other than 0 or 1 is labelled CASCADE.
    return cipher == 0 ? "AES-256-GCM" : cipher == 1 ? "ChaCha20-Poly1305" : "CASCADE";
}

}  // namespace

// --- the whole set ------------------------------------------------------------

TEST(FrozenSampleSet, CoversEveryVersionCipherAndEdgeAndNamesEveryFile) {
    ASSERT_EQ(manifest().error, "") << "samples.txt";
    std::vector<std::string> on_disk, listed;
    for (const auto& e : fs::directory_iterator(kDataDir))
        if (e.path().extension() == ".kaldren") on_disk.push_back(e.path().filename().string());
    for (const Sample& s : manifest().samples) listed.push_back(s.file);
    std::sort(on_disk.begin(), on_disk.end());
    std::sort(listed.begin(), listed.end());
    // Equal sorted lists mean every file is listed and every listed file exists.
    EXPECT_EQ(on_disk, listed);

    // Every (version, cipher, decoy) the reader accepts from a writer, old or current.
    std::map<std::tuple<int, int, bool>, int> seen;
    bool empty = false, unlimited = false, max_limit = false;
    for (const Sample& s : manifest().samples) {
        // Counts samples per (version, cipher, has decoy).
        ++seen[{s.version, s.cipher, s.duress.has_value()}];
        empty |= s.plaintext.empty();
        unlimited |= s.max_attempts == 0;
        max_limit |= s.max_attempts == 65535;
    }
    // Version 3 with AES and no decoy is not required, since the writer plans version 1 for that
    // case.
    for (const auto& combo : std::vector<std::tuple<int, int, bool>>{{1, 0, false},
                                                                     {2, 0, false},
                                                                     {2, 0, true},
                                                                     {3, 0, true},
                                                                     {3, 1, false},
                                                                     {3, 1, true},
                                                                     {4, 2, false},
                                                                     {4, 2, true}})
        EXPECT_TRUE(seen.contains(combo)) << "version " << std::get<0>(combo) << " cipher "
                                          << std::get<1>(combo) << " decoy " << std::get<2>(combo);
    EXPECT_TRUE(empty && unlimited && max_limit);
    // The id is recomputed by a digest independent of the program, so the keys derived below rest
    // on no program code.
    EXPECT_EQ(test::independent_sha256_hex(manifest().drive_input), manifest().drive_id);
}

// --- through the program ----------------------------------------------------------

class FrozenSample : public test::TempHome, public ::testing::WithParamInterface<Sample> {
  protected:
    // Decryption removes the container, so each run works on a copy.
    fs::path copy_of(const Sample& s, const std::string& folder) {
        // Each purpose gets its own folder, because the real and decoy runs decrypt to the same
        // output name.
        const fs::path dir = home() / folder;
        fs::create_directories(dir);
        fs::copy_file(kDataDir / s.file, dir / s.file);
        return dir / s.file;
    }
};

TEST_P(FrozenSample, HeaderVerifyAndDecryptionGiveTheRecordedContent) {
    const Sample& s = GetParam();
    const std::string& id = manifest().drive_id;
    const Bytes raw = read_all(kDataDir / s.file);

    const ContainerHeader h = read_header(raw);
    EXPECT_EQ(h.version, s.version);
    EXPECT_EQ(h.cipher_id, s.cipher);
    EXPECT_EQ(h.max_attempts, s.max_attempts);
    EXPECT_EQ(h.has_decoy, s.duress.has_value());

    const VerifyResult v = verify_file(kDataDir / s.file, s.password, id);
    EXPECT_TRUE(v.ok);
    // Limit 0 prints as ∞.
    const std::string limit = s.max_attempts == 0 ? "∞" : std::to_string(s.max_attempts);
    EXPECT_EQ(v.text, "✓  Integrity OK  ·  Format v" + std::to_string(s.version) +
                          (s.duress ? " / dual-slot" : "") + "  ·  " + cipher_label(s.cipher) +
                          "  ·  Attempts limit: " + limit +
                          "  ·  Payload: " + _fmt_size(static_cast<double>(s.plaintext.size())));
    // Verification ran on the sample itself, which must be left unchanged.
    EXPECT_EQ(read_all(kDataDir / s.file), raw) << "verification changed the sample";

    const fs::path real = copy_of(s, "real");
    // Decrypts through the attempt-tracking path; the output is the container name minus its
    // 8-character ".kaldren".
    const fs::path out = _attempt_decrypt_with_tracking(real, s.password, id);
    EXPECT_EQ(out, real.parent_path() / s.file.substr(0, s.file.size() - 8));
    EXPECT_EQ(read_all(out), s.plaintext);
    EXPECT_FALSE(fs::exists(real));

    if (s.duress) {
        const fs::path decoy = copy_of(s, "decoy");
        // The same container opened with the duress password yields the decoy content.
        const fs::path out_decoy = _attempt_decrypt_with_tracking(decoy, *s.duress, id);
        EXPECT_EQ(read_all(out_decoy), s.decoy);
        EXPECT_FALSE(fs::exists(decoy));
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, FrozenSample, ::testing::ValuesIn(manifest().samples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "v1-aes-limit65535.kaldren" becomes v1_aes_limit65535.
                             std::string name =
                                 info.param.file.substr(0, info.param.file.size() - 8);
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](unsigned char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// --- from the format document alone -------------------------------------------------

namespace {

// PBKDF2-HMAC-SHA256 of "{password}:{drive id}", 1,000,000 iterations, 32 bytes.
Bytes openssl_key(const std::string& password, const std::string& drive_id, const Bytes& salt) {
    // The slot's 16-byte salt keys the derivation, and password and drive id are joined by a
    // colon.
    const std::string input = password + ":" + drive_id;
    Bytes key(32);
    // EXPECT is used because an ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(input.data(), static_cast<int>(input.size()), salt.data(),
                                static_cast<int>(salt.size()), 1'000'000, EVP_sha256(),
                                static_cast<int>(key.size()), key.data()),
              1);
    return key;
}

// One-shot AEAD decryption with no associated data; nothing when the tag fails.
std::optional<Bytes> openssl_open(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& nonce,
                                  const Bytes& tag, const Bytes& ct) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // 16 spare bytes beyond the ciphertext; for these AEADs the output is as long as the input.
    Bytes out(ct.size() + 16);
    int len = 0, fin = 0;
    // The tag control takes a non-const pointer, so it gets a copy.
    Bytes tag_copy = tag;
    // The order matters: the cipher, then the nonce length before the nonce is set, key and nonce,
    // the data, the expected tag, and finally Final, which checks the tag. && stops at the first
    // failing step.
    const bool ok =
        EVP_DecryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()),
                            nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data()) == 1 &&
        EVP_DecryptUpdate(ctx, out.data(), &len, ct.data(), static_cast<int>(ct.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tag_copy.size()),
                            tag_copy.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx, out.data() + len, &fin) == 1;
    // The context is freed whether the steps succeeded or not.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    // Keeps only the bytes actually written.
    out.resize(static_cast<std::size_t>(len + fin));
    return out;
}

Bytes slice(const Bytes& b, std::size_t offset, std::size_t n) {
    // Throws instead of reading past the sample, which fails the test.
    if (offset + n > b.size()) throw std::out_of_range("slice past the end of the sample");
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset),
                 b.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

std::uint32_t le(const Bytes& b, std::size_t offset, int width) {
    std::uint32_t v = 0;
    // Little-endian: the highest byte is read first and shifted up by each later one, so bytes ff
    // ff at offset 9 give 65535. at() throws if the field lies beyond the file.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(offset + static_cast<std::size_t>(i));
    return v;
}

}  // namespace

TEST(FrozenSampleByTheDocument, Version1OpensWithOpenSslAlone) {
    const Sample& s = sample("v1-aes-limit65535.kaldren");
    const Bytes c = read_all(kDataDir / s.file);
    ASSERT_EQ(slice(c, 0, 8), Bytes({'K', 'A', 'L', 'D', 'R', 'E', 'N', '2'}));
    EXPECT_EQ(c.at(8), 1);
    // Version 1 layout: the limit at 9..10, salt at 11..26, nonce at 27..38, tag at 39..54 and
    // ciphertext from 55 to the end.
    EXPECT_EQ(le(c, 9, 2), 65535u);
    const Bytes key = openssl_key(s.password, manifest().drive_id, slice(c, 11, 16));
    const std::optional<Bytes> plain = openssl_open(EVP_aes_256_gcm(), key, slice(c, 27, 12),
                                                    slice(c, 39, 16), slice(c, 55, c.size() - 55));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, s.plaintext);
}

TEST(FrozenSampleByTheDocument, Version3DecoySlotOpensWithOpenSslAlone) {
    const Sample& s = sample("v3-chacha-decoy.kaldren");
    const Bytes c = read_all(kDataDir / s.file);
    EXPECT_EQ(c.at(8), 3);
    EXPECT_EQ(c.at(9) & 1, 1);  // flags: a decoy slot follows
    EXPECT_EQ(c.at(10), 1);     // ChaCha20-Poly1305
    EXPECT_EQ(le(c, 11, 2), 65535u);
    // The real slot starts at 13 with salt 16, nonce 12 and tag 16 bytes, then its length at 57
    // and ciphertext at 61.
    const std::size_t n = le(c, 57, 4);
    // The decoy's cipher byte follows the real ciphertext.
    const std::size_t d = 61 + n;
    EXPECT_EQ(c.at(d), 1);  // the decoy slot's own cipher id
    // The decoy slot follows that byte: salt at d+1, nonce d+17, tag d+29, length d+45 and
    // ciphertext d+49.
    const std::size_t m = le(c, d + 45, 4);
    // The decoy ciphertext ends exactly at the end of the file.
    EXPECT_EQ(d + 49 + m, c.size());
    // The decoy slot is keyed by the duress password.
    const Bytes key = openssl_key(*s.duress, manifest().drive_id, slice(c, d + 1, 16));
    const std::optional<Bytes> decoy =
        openssl_open(EVP_chacha20_poly1305(), key, slice(c, d + 17, 12), slice(c, d + 29, 16),
                     slice(c, d + 49, m));
    ASSERT_TRUE(decoy);
    EXPECT_EQ(*decoy, s.decoy);
}

TEST(FrozenSampleByTheDocument, Version4CascadeOpensWithOpenSslAlone) {
    const Sample& s = sample("v4-cascade.kaldren");
    const Bytes c = read_all(kDataDir / s.file);
    EXPECT_EQ(c.at(8), 4);
    EXPECT_EQ(c.at(10), 2);
    // Layer 1 (AES-256-GCM of the content) at 13, layer 2 (ChaCha20-Poly1305
    // of layer 1's ciphertext) right after it; each record is
    // salt 16 | nonce 12 | tag 16 | u32 length | ciphertext.
    const std::size_t l1 = 13, n1 = le(c, l1 + 44, 4);
    // Layer 2 starts after layer 1's 48 fixed bytes and its n1 ciphertext bytes.
    const std::size_t l2 = l1 + 48 + n1, n2 = le(c, l2 + 44, 4);
    // This sample has no decoy, so layer 2 ends the file.
    EXPECT_EQ(l2 + 48 + n2, c.size());
    // Each layer has its own key: ":L2" or ":L1" is appended to the password before the usual ":"
    // and drive id.
    const Bytes key2 = openssl_key(s.password + ":L2", manifest().drive_id, slice(c, l2, 16));
    const std::optional<Bytes> ct1 =
        openssl_open(EVP_chacha20_poly1305(), key2, slice(c, l2 + 16, 12), slice(c, l2 + 28, 16),
                     slice(c, l2 + 48, n2));
    ASSERT_TRUE(ct1);
    // Layer 2 must open to exactly the bytes stored as layer 1's ciphertext.
    EXPECT_EQ(*ct1, slice(c, l1 + 48, n1)) << "layer 1's stored ciphertext";
    const Bytes key1 = openssl_key(s.password + ":L1", manifest().drive_id, slice(c, l1, 16));
    const std::optional<Bytes> plain =
        openssl_open(EVP_aes_256_gcm(), key1, slice(c, l1 + 16, 12), slice(c, l1 + 28, 16), *ct1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, s.plaintext);
}
