// PBKDF2-HMAC-SHA256 against published vectors and against OpenSSL's own
// PKCS5_PBKDF2_HMAC, on both SHA-256 implementations (the SHA-extension one is
// skipped on CPUs without it) and both ways of running two derivations.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pbkdf2.h"

namespace kaldren {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters unchanged as bytes with no terminator, so "pw" gives two bytes.
Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Turns each pair of hex digits into one byte, e.g. "4ddc" gives {0x4d, 0xdc}; the condition i + 1
// < size drops a trailing odd digit rather than reading past the end.
Bytes from_hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Each byte is the low 8 bits of one 32-bit draw, so a seed always yields the same bytes and
// failures repeat.
Bytes random_bytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// Reference result from OpenSSL, with sizes and count narrowed to int as its interface takes them;
// a return other than 1 is recorded as a failure, and the buffer is still returned for comparison.
Bytes openssl_pbkdf2(const Bytes& password, const Bytes& salt, std::uint32_t iterations,
                     std::size_t length) {
    Bytes out(length);
    const int ok = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                                     static_cast<int>(password.size()), salt.data(),
                                     static_cast<int>(salt.size()), static_cast<int>(iterations),
                                     EVP_sha256(), static_cast<int>(length), out.data());
    EXPECT_EQ(ok, 1);
    return out;
}

// The derived length is given only by the output buffer's size, so the buffer is sized to length
// before the call.
Bytes ours(const Bytes& password, const Bytes& salt, std::uint32_t iterations, std::size_t length) {
    Bytes out(length);
    pbkdf2_hmac_sha256(password, salt, iterations, out);
    return out;
}

Bytes random_ascii(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    // ' ' (0x20) plus 0 to 94 covers 0x20 through 0x7e, space to tilde.
    for (auto& b : out) b = static_cast<std::uint8_t>(' ' + rng() % 95);
    return out;
}

// Random code points of every UTF-8 length (1 to 4 bytes), no surrogates.
Bytes random_utf8(std::mt19937& rng, std::size_t code_points) {
    Bytes out;
    for (std::size_t i = 0; i < code_points; ++i) {
        std::uint32_t cp = 0;
        // Each draw picks one of four ranges with equal odds, one per encoded length. These are
        // 0x21–0x7e (1 byte), 0x80–0x7ff (2), 0xe000–0xffff (3, so 0x800–0xdfff, surrogates
        // included, never occurs) and 0x10000–0x10ffff (4).
        switch (rng() % 4) {
            case 0:
                cp = 0x21 + rng() % 0x5e;
                break;
            case 1:
                cp = 0x80 + rng() % (0x800 - 0x80);
                break;
            case 2:
                cp = 0xe000 + rng() % (0x10000 - 0xe000);
                break;
            default:
                cp = 0x10000 + rng() % (0x110000 - 0x10000);
                break;
        }
        // The lead byte marks the length in its high bits and each continuation byte carries 6
        // bits; e.g. U+00E9 gives 0xc0|3 = 0xc3, then 0x80|0x29 = 0xa9.
        if (cp < 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<std::uint8_t>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

// The password shapes the engine meets: a password joined to a 64-hex-digit
// drive identifier (always longer than an HMAC block, so it gets hashed),
// backup passwords used as they are (possibly empty), and the block edges.
std::vector<std::pair<std::string, Bytes>> passwords(std::mt19937& rng) {
    // 1 to 30 printable characters, then ':' and 64 hex digits, so 66 to 95 bytes in all.
    Bytes with_id = random_ascii(rng, 1 + rng() % 30);
    with_id.push_back(':');
    for (int i = 0; i < 64; ++i) with_id.push_back("0123456789abcdef"[rng() % 16]);
    // Other tests pick entries by position (0 is "empty", 5 is "password:usb_id"), so reordering
    // this list changes what they test.
    return {
        {"empty", {}},
        {"ascii", random_ascii(rng, 1 + rng() % 40)},
        {"utf8", random_utf8(rng, 1 + rng() % 12)},
        {"exactly 64", random_bytes(rng, 64)},
        {"65", random_bytes(rng, 65)},
        {"password:usb_id", with_id},
        {"over 128", random_bytes(rng, 129 + rng() % 200)},
    };
}

using detail::Pbkdf2Path;

// Runs the test on one SHA-256 implementation and restores the defaults after.
class Pbkdf2OnPath : public ::testing::TestWithParam<Pbkdf2Path> {
  protected:
    // Skipping here keeps the body from running on a CPU without the path; the path is forced only
    // when available.
    void SetUp() override {
        if (!detail::pbkdf2_path_available(GetParam())) {
            GTEST_SKIP() << "this CPU cannot run the " << path_name(GetParam()) << " path";
        }
        detail::pbkdf2_force_path(GetParam());
    }
    // Undoes both the forced path and any pair mode a test chose, so later tests start from the
    // defaults.
    void TearDown() override {
        detail::pbkdf2_force_path(std::nullopt);
        detail::pbkdf2_set_pair_mode(detail::Pbkdf2PairMode::automatic);
    }

  public:
    // These strings must equal what pbkdf2_backend_name reports; "?" is reached only for a value
    // outside the three enumerators.
    static const char* path_name(Pbkdf2Path path) {
        switch (path) {
            case Pbkdf2Path::sha_ni:
                return "sha-ni";
            case Pbkdf2Path::portable_bmi2:
                return "portable-bmi2";
            case Pbkdf2Path::portable:
                return "portable";
        }
        return "?";
    }
};

// The third argument names each instance, e.g.
// AllPaths/Pbkdf2OnPath.MatchesPublishedVectors/Portable; gtest names allow only letters, digits
// and underscores, hence not path_name's hyphenated strings.
INSTANTIATE_TEST_SUITE_P(AllPaths, Pbkdf2OnPath,
                         ::testing::Values(Pbkdf2Path::sha_ni, Pbkdf2Path::portable_bmi2,
                                           Pbkdf2Path::portable),
                         [](const ::testing::TestParamInfo<Pbkdf2Path>& info) {
                             switch (info.param) {
                                 case Pbkdf2Path::sha_ni:
                                     return std::string("ShaNi");
                                 case Pbkdf2Path::portable_bmi2:
                                     return std::string("PortableBmi2");
                                 case Pbkdf2Path::portable:
                                     return std::string("Portable");
                             }
                             return std::string("Unknown");
                         });

// Guards the other tests: a silent fallback to another implementation would otherwise let them
// pass on the wrong path.
TEST_P(Pbkdf2OnPath, UsesTheSelectedImplementation) {
    EXPECT_STREQ(detail::pbkdf2_backend_name(), path_name(GetParam()));
}

TEST_P(Pbkdf2OnPath, MatchesPublishedVectors) {
    struct Vector {
        std::string_view password;
        std::string_view salt;
        std::uint32_t iterations;
        std::string_view hex;
    };
    // PBKDF2-HMAC-SHA256 test vectors of RFC 7914, section 11.
    const Vector vectors[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.password);
        // The length comes from the vector: 128 hex digits give 64 bytes, two SHA-256 output
        // blocks, so the second block index is checked too.
        const Bytes expected = from_hex(v.hex);
        EXPECT_EQ(ours(bytes_of(v.password), bytes_of(v.salt), v.iterations, expected.size()),
                  expected);
    }
}

TEST_P(Pbkdf2OnPath, MatchesOpenSslOnRandomInputs) {
    // Fixed seed: every run draws the same inputs, so a failure reproduces.
    std::mt19937 rng(20240611);
    // Salt lengths around the SHA-256 padding edges (55/56 bytes with the
    // 4-byte block index in the first message block, 64 for a full block).
    const std::size_t salt_lengths[] = {0, 16, 51, 52, 60, 64, 117};
    // One iteration uses only the first HMAC; 2 and 3 add XOR rounds; 1000 checks that a longer
    // chain stays right.
    const std::uint32_t iteration_counts[] = {1, 2, 3, 1000};
    // 32 and 64 end on an output block, 33 and 100 need a partial last block (100 = 3 × 32 + 4),
    // and 1 takes a single byte.
    const std::size_t lengths[] = {1, 32, 33, 64, 100};
    // Shared by all loops, it cycles the seven salt lengths over the 7 × 4 × 5 = 140 combinations;
    // 5 and 7 share no factor, so each salt length meets each output length.
    std::size_t salt_pick = 0;
    for (const auto& [name, password] : passwords(rng)) {
        for (std::uint32_t iterations : iteration_counts) {
            for (std::size_t length : lengths) {
                const Bytes salt =
                    random_bytes(rng, salt_lengths[salt_pick++ % std::size(salt_lengths)]);
                // Names each combination so a failing one can be told apart among the 140.
                SCOPED_TRACE(name + ", salt " + std::to_string(salt.size()) + ", c=" +
                             std::to_string(iterations) + ", dkLen=" + std::to_string(length));
                EXPECT_EQ(ours(password, salt, iterations, length),
                          openssl_pbkdf2(password, salt, iterations, length));
            }
        }
    }
}

TEST_P(Pbkdf2OnPath, PairEqualsTwoSingleDerivations) {
    std::mt19937 rng(7);
    // Drawn once, so each side of a pair and its single-derivation reference use the same
    // password.
    const auto pw = passwords(rng);
    // Each case picks two entries of pw by index with separate output lengths; the iteration count
    // is shared because the pair call takes one.
    struct Case {
        std::size_t password_a, password_b;
        std::size_t length_a, length_b;
        std::uint32_t iterations;
    };
    // Odd and even block totals, so a chain sometimes runs on its own, and one
    // side with no output at all.
    const Case cases[] = {
        {5, 5, 32, 32, 1000}, {0, 6, 32, 32, 3},   {1, 2, 1, 100, 2},
        {3, 4, 64, 33, 1000}, {2, 5, 0, 32, 1000}, {4, 1, 100, 64, 1},
    };
    // Every case runs under each pairing mode; TearDown restores automatic.
    const detail::Pbkdf2PairMode modes[] = {detail::Pbkdf2PairMode::automatic,
                                            detail::Pbkdf2PairMode::interleaved,
                                            detail::Pbkdf2PairMode::threads};
    for (const auto mode : modes) {
        detail::pbkdf2_set_pair_mode(mode);
        for (const auto& c : cases) {
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", " +
                         pw[c.password_a].first + " / " + pw[c.password_b].first);
            // Fresh salts for each case and mode, from the seeded stream, so runs repeat exactly.
            const Bytes salt_a = random_bytes(rng, 16);
            const Bytes salt_b = random_bytes(rng, 16);
            // A length of 0 leaves the buffer empty, covering a side that derives nothing.
            Bytes out_a(c.length_a);
            Bytes out_b(c.length_b);
            pbkdf2_hmac_sha256_x2({pw[c.password_a].second, salt_a, out_a},
                                  {pw[c.password_b].second, salt_b, out_b}, c.iterations);
            // Each side is checked against a single derivation on the same path, and side a also
            // against OpenSSL, so a fault shared by both calls is still caught.
            EXPECT_EQ(out_a, ours(pw[c.password_a].second, salt_a, c.iterations, c.length_a));
            EXPECT_EQ(out_b, ours(pw[c.password_b].second, salt_b, c.iterations, c.length_b));
            EXPECT_EQ(out_a,
                      openssl_pbkdf2(pw[c.password_a].second, salt_a, c.iterations, c.length_a));
        }
    }
}

TEST_P(Pbkdf2OnPath, RejectsZeroIterations) {
    Bytes out(32, 0xAA);
    EXPECT_THROW(pbkdf2_hmac_sha256(bytes_of("pw"), bytes_of("salt"), 0, out),
                 std::invalid_argument);
    // The same buffer serves both sides; only the exception type is checked, not whether out kept
    // its fill.
    EXPECT_THROW(pbkdf2_hmac_sha256_x2({bytes_of("a"), bytes_of("s"), out},
                                       {bytes_of("b"), bytes_of("s"), out}, 0),
                 std::invalid_argument);
}

// Not parameterized: it checks the switch itself. While forced, the name must be a portable one;
// once released, sha-ni must return where the CPU has it, else the same portable variant.
TEST(Pbkdf2, ForcingPortableSkipsTheShaExtensions) {
    detail::pbkdf2_force_portable(true);
    // Copied while forcing is on; the next line turns it off before any check runs.
    const std::string forced = detail::pbkdf2_backend_name();
    detail::pbkdf2_force_portable(false);
    EXPECT_TRUE(forced == "portable" || forced == "portable-bmi2") << forced;
    EXPECT_STREQ(detail::pbkdf2_backend_name(),
                 detail::pbkdf2_path_available(Pbkdf2Path::sha_ni) ? "sha-ni" : forced.c_str());
}

// The derivation as the engine runs it for every file: 1,000,000 iterations of
// password ":" drive identifier, 16-byte salt, 32-byte key. Run once, on the
// implementation this machine uses by default.
TEST(Pbkdf2, FullStrengthDerivationMatchesOpenSsl) {
    std::mt19937 rng(99);
    // Entry 5 is "password:usb_id"; the salt is drawn after all seven passwords from seed 99.
    const Bytes password = passwords(rng)[5].second;
    const Bytes salt = random_bytes(rng, 16);
    // A 32-byte key is one output block, so each side runs one chain of 1,000,000 HMAC calls.
    EXPECT_EQ(ours(password, salt, 1'000'000, 32), openssl_pbkdf2(password, salt, 1'000'000, 32));
}

}  // namespace
}  // namespace kaldren
