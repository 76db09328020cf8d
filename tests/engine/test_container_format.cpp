// The parser over hand-built containers of every version: field positions,
// the three refusals, read errors before number fields, cut byte fields.
#include <gtest/gtest.h>

#include <cstring>

#include "core/constants.h"
#include "core/errors.h"
#include "engine/container_format.h"

using namespace kaldren;

namespace {

// Builds container bytes field by field.
struct Raw {
    // The bytes built so far; tests hand them straight to read_header or parse_layout.
    Bytes b;
    Raw& magic() {
        // Appends MAGIC.size() zero bytes and copies the 8 magic bytes over the last 8 of them, so
        // the signature lands at the current end; called first, it fills offsets 0..7.
        return bytes(MAGIC.size(), 0), std::memcpy(b.data() + b.size() - 8, MAGIC.data(), 8), *this;
    }
    Raw& u8(std::uint8_t v) { return b.push_back(v), *this; }
    // Little-endian: the low byte goes first, so u16(513) appends 0x01 then 0x02, and u32 is two
    // such halves, low half first.
    Raw& u16(std::uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
    Raw& u32(std::uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Raw& bytes(std::size_t n, std::uint8_t fill) { return b.insert(b.end(), n, fill), *this; }
    // salt(16) nonce(12) tag(16) marked by `m`, then optionally a length and n ciphertext bytes.
    Raw& slot(std::uint8_t m, std::uint32_t n, bool length = true) {
        // Each field gets its own marker so a test can tell by value which field the parser put
        // where: slot(0x10, ...) gives salt 0x10, nonce 0x11, tag 0x12 and ciphertext 0x13. With a
        // length the slot takes 48 + n bytes, without one 44 + n.
        bytes(16, m).bytes(12, m + 1).bytes(16, m + 2);
        if (length) u32(n);
        return bytes(n, m + 3);
    }
};

Bytes filled(std::size_t n, std::uint8_t v) {
    return Bytes(n, v);
}

// Turns the outcome of read_header into a comparable string: the refusal text for OperationError,
// a fixed word for ContainerReadError, and "parsed" when nothing is thrown; any other exception
// escapes and fails the test.
std::string error_of(const Bytes& raw) {
    try {
        read_header(raw);
    } catch (const OperationError& e) {
        return std::string("OperationError: ") + e.what();
    } catch (const ContainerReadError&) {
        return "ContainerReadError";
    }
    return "parsed";
}

}  // namespace

TEST(ContainerFormat, Version1FieldsAndCiphertextToTheEnd) {
    Raw r;
    // Version 1 has no flags or cipher byte: 8 magic bytes, the version, the 2-byte limit 513,
    // then a slot with no length. The header therefore reports flags 0, cipher 0 and no decoy, in
    // 8 + 1 + 2 + 44 + 5 = 60 bytes.
    r.magic().u8(1).u16(513).slot(0x10, 5, false);
    const ContainerHeader h = read_header(r.b);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.flags, 0);
    EXPECT_EQ(h.cipher_id, 0);
    EXPECT_EQ(h.max_attempts, 513);
    EXPECT_FALSE(h.has_decoy);
    EXPECT_EQ(h.salt, filled(16, 0x10));
    EXPECT_EQ(h.nonce, filled(12, 0x11));
    EXPECT_EQ(h.tag, filled(16, 0x12));
    EXPECT_EQ(h.ciphertext, filled(5, 0x13));

    // Trailing bytes belong to a version-1 ciphertext.
    r.u8(0x99);
    EXPECT_EQ(read_header(r.b).ciphertext.size(), 6u);

    // The smallest container: 55 bytes, empty ciphertext.
    Raw empty;
    // 8 + 1 + 2 + 44 = 55 bytes, which must equal the size floor the parser enforces.
    empty.magic().u8(1).u16(0).slot(1, 0, false);
    ASSERT_EQ(empty.b.size(), MIN_FILESIZE);
    EXPECT_TRUE(read_header(empty.b).ciphertext.empty());
}

TEST(ContainerFormat, Version2WithDecoyKeepsTheWholeFlagsByte) {
    Raw r;
    // Version 2 adds a flags byte but no cipher byte, so the header is 12 bytes. The real slot (48
    // + 4) ends at 64, where the decoy slot starts, and the nine 0xee bytes after it belong to no
    // field.
    r.magic().u8(2).u8(3).u16(7).slot(0x20, 4).slot(0x40, 2).bytes(9, 0xee);
    const ContainerHeader h = read_header(r.b);
    // Flags 3 has more than the decoy bit set, and the parser keeps the byte as stored.
    EXPECT_EQ(h.flags, 3);
    EXPECT_TRUE(h.has_decoy);
    EXPECT_EQ(h.cipher_id, 0);
    EXPECT_FALSE(h.decoy_cipher_id.has_value());
    EXPECT_EQ(h.ciphertext, filled(4, 0x23));
    EXPECT_EQ(h.decoy_salt, filled(16, 0x40));
    EXPECT_EQ(h.decoy_nonce, filled(12, 0x41));
    EXPECT_EQ(h.decoy_tag, filled(16, 0x42));
    EXPECT_EQ(h.decoy_ct, filled(2, 0x43));  // trailing bytes ignored
}

TEST(ContainerFormat, Version3StoresAnyCipherIdAndTheDecoysOwn) {
    Raw r;
    // The version 3 header is 13 bytes, and the decoy's own cipher byte sits after the real slot
    // at 13 + 51 = 64. Cipher 9 matches no cipher, yet the parser stores it without refusing.
    r.magic().u8(3).u8(1).u8(9).u16(65535).slot(0x30, 3).u8(1).slot(0x50, 1);
    const ContainerHeader h = read_header(r.b);
    EXPECT_EQ(h.cipher_id, 9);
    EXPECT_EQ(h.max_attempts, 65535);
    EXPECT_EQ(h.decoy_cipher_id, std::optional<std::uint8_t>(1));
    EXPECT_EQ(h.ciphertext, filled(3, 0x33));
    EXPECT_EQ(h.decoy_ct, filled(1, 0x53));
}

TEST(ContainerFormat, Version4ReadsBothLayersOfBothSlotsAndIgnoresTheCipherByte) {
    Raw r;
    // Byte 10 holds 0 and the limit field holds 2, yet the parser reports cipher 2 for version 4.
    // The slots follow in the order real layer 1, real layer 2, decoy layer 1, decoy layer 2, each
    // with a length.
    r.magic().u8(4).u8(1).u8(0).u16(2).slot(0x10, 3).slot(0x20, 3).slot(0x30, 2).slot(0x40, 2);
    // 109 is the 13-byte header plus two empty 48-byte layers; here the total comes to 215 bytes.
    ASSERT_EQ(r.b.size(), 109u + 2 * 3 + 96 + 2 * 2);
    const ContainerHeader h = read_header(r.b);
    EXPECT_EQ(h.cipher_id, 2);
    EXPECT_TRUE(h.has_decoy);
    EXPECT_EQ(h.salt1, filled(16, 0x10));
    EXPECT_EQ(h.ct1, filled(3, 0x13));
    EXPECT_EQ(h.salt2, filled(16, 0x20));
    EXPECT_EQ(h.tag2, filled(16, 0x22));
    EXPECT_EQ(h.ct2, filled(3, 0x23));
    // The real content's ciphertext in version 4 is the second, outer layer.
    EXPECT_EQ(h.ciphertext, h.ct2);
    EXPECT_EQ(h.d_nonce1, filled(12, 0x31));
    EXPECT_EQ(h.d_ct1, filled(2, 0x33));
    EXPECT_EQ(h.d_salt2, filled(16, 0x40));
    EXPECT_EQ(h.d_ct2, filled(2, 0x43));
}

TEST(ContainerFormat, RefusalsAndReadErrors) {
    Raw too_small;
    // 8 + 1 + 45 = 54 bytes, one under the 55-byte floor: the size check refuses even though the
    // magic is valid.
    too_small.magic().u8(1).bytes(45, 0);  // 54 bytes that begin with the magic
    Raw no_magic;
    no_magic.bytes(60, 'x');
    Raw v5;
    v5.magic().u8(5).bytes(60, 0);
    Raw v0;
    v0.magic().u8(0).bytes(60, 0);
    Raw v3_short;  // 56 bytes: ends before the ciphertext length field
    // 13 header bytes plus 43 reach offset 56, while the length would need offsets 57..60.
    v3_short.magic().u8(3).u8(0).u8(0).u16(0).bytes(43, 0);
    Raw v3_no_decoy_id;  // the flag announces a decoy slot that is missing
    // 13 + 48 = 61 bytes; flag bit 0 asks for a decoy cipher byte at offset 61 that is not there.
    v3_no_decoy_id.magic().u8(3).u8(1).u8(0).u16(0).slot(1, 0);
    Raw v4_short_layer2;
    // Layer 1 is empty (13 + 48 = 61 bytes), and the 44 bytes after it give layer 2 its salt,
    // nonce and tag but not its length.
    v4_short_layer2.magic().u8(4).u8(0).u8(2).u16(0).slot(1, 0).bytes(44, 0);
    Raw v2_long_length;  // a length past the end cuts the field; the next number is missing
    v2_long_length.magic().u8(2).u8(1).u16(0).bytes(44, 0).u32(0xFFFFFFFF).bytes(10, 0);

    EXPECT_EQ(error_of(too_small.b), "OperationError: File is too small or severely corrupted.");
    EXPECT_EQ(error_of(no_magic.b), "OperationError: Not a valid KALDREN encrypted file.");
    EXPECT_EQ(error_of(v5.b),
              "OperationError: Unknown file format version: 5. Update KALDREN to open this file.");
    EXPECT_EQ(error_of(v0.b),
              "OperationError: Unknown file format version: 0. Update KALDREN to open this file.");
    EXPECT_EQ(error_of(v3_short.b), "ContainerReadError");
    EXPECT_EQ(error_of(v3_no_decoy_id.b), "ContainerReadError");
    EXPECT_EQ(error_of(v4_short_layer2.b), "ContainerReadError");
    EXPECT_EQ(error_of(v2_long_length.b), "ContainerReadError");
}

TEST(ContainerFormat, ByteFieldsPastTheEndAreCutNotRefused) {
    Raw r;
    // The declared length of 1000 is cut to the 10 bytes present.
    r.magic().u8(3).u8(0).u8(1).u16(0).bytes(44, 7).u32(1000).bytes(10, 8);
    const ContainerHeader h = read_header(r.b);
    EXPECT_EQ(h.ciphertext, filled(10, 8));

    // Version 3 with 55..60 bytes: the tag itself is cut before the length is missing.
    Raw cut_tag;
    // 13 + 42 = 55 bytes passes the size floor; the tag gets only 14 of its 16 bytes, and then the
    // length field is absent.
    cut_tag.magic().u8(3).u8(0).u8(0).u16(0).bytes(42, 1);
    ASSERT_EQ(cut_tag.b.size(), 55u);
    EXPECT_EQ(error_of(cut_tag.b), "ContainerReadError");
}

TEST(ContainerFormat, HugeDeclaredLengthsAllocateNothingBeyondTheData) {
    Raw r;
    // Layer 1's huge length is cut to the 3 bytes present; the read error comes from layer 2's
    // missing length, not from the size.
    r.magic().u8(4).u8(0).u8(2).u16(0).bytes(44, 0).u32(0xFFFFFFF0).bytes(3, 0);
    EXPECT_EQ(error_of(r.b), "ContainerReadError");
    Raw ok;
    ok.magic().u8(2).u8(0).u16(0).bytes(44, 0).u32(0xFFFFFFF0).bytes(3, 0);
    // parse_layout reports offsets and lengths instead of copies; the length comes back as the 3
    // bytes present, not 0xFFFFFFF0.
    const ContainerLayout l = parse_layout(MemorySource(ok.b));
    EXPECT_EQ(l.real.ciphertext.length, 3u);
}

TEST(ContainerFormat, WriterPlansEveryVersionWithTheDocumentedSizes) {
    // Sizes follow the header arithmetic. Version 1 is 55 + content, and version 3 is 61 (13
    // header + 48 slot) + content, plus 49 (decoy cipher byte + slot) + decoy. Version 4 is 109 +
    // two layers of content, plus 96 + two layers of decoy. Version 1 has no flags byte, so AES
    // with a decoy moves to version 3.
    const struct {
        int cipher;
        bool decoy;
        std::uint8_t version;
        std::uint64_t size;  // content 10 bytes, decoy 4 bytes
    } cases[] = {
        {CIPHER_AES, false, 1, 55 + 10},      {CIPHER_AES, true, 3, 61 + 10 + 49 + 4},
        {CIPHER_CHACHA20, false, 3, 61 + 10}, {CIPHER_CHACHA20, true, 3, 61 + 10 + 49 + 4},
        {CIPHER_CASCADE, false, 4, 109 + 20}, {CIPHER_CASCADE, true, 4, 109 + 20 + 96 + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cipher) + (c.decoy ? " decoy" : ""));
        // Arguments: the cipher, whether a decoy is wanted, limit 300, 10 content bytes and 4
        // decoy bytes.
        const ContainerPlan p = plan_container(c.cipher, c.decoy, 300, 10, 4);
        EXPECT_EQ(p.version, c.version);
        EXPECT_EQ(p.total_size, c.size);
        // The planned header parses back to the planned layout.
        Bytes raw(p.total_size);
        for (const HeaderPiece& piece : plan_header_pieces(p))
            std::copy(piece.bytes.begin(), piece.bytes.end(), raw.begin() + piece.offset);
        const ContainerLayout l = parse_layout(MemorySource(raw));
        EXPECT_EQ(l.version, c.version);
        EXPECT_EQ(l.max_attempts, 300);
        EXPECT_EQ(l.has_decoy, c.decoy);
        // Version 1 has no flags byte, so it parses back as 0.
        EXPECT_EQ(l.flags, c.version == 1 ? 0 : (c.decoy ? 1 : 0));
        EXPECT_EQ(l.cipher_id, c.cipher);
        EXPECT_EQ(l.real.ciphertext.offset, p.layout.real.ciphertext.offset);
        EXPECT_EQ(l.real.ciphertext.length, 10u);
        // Only version 3 stores a cipher byte for the decoy slot, and the plan gives it the real
        // slot's cipher.
        if (c.decoy && c.version == 3) {
            EXPECT_EQ(l.decoy_cipher_id, std::optional<std::uint8_t>(c.cipher));
            EXPECT_EQ(l.decoy.ciphertext.length, 4u);
        }
        if (c.decoy && c.version == 4) {
            EXPECT_EQ(l.decoy_cascade.layer2.ciphertext.length, 4u);
        }
    }
}
