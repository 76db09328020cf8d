/*
 * Walks the container bytes with a clamping Reader and sorts the outcome into a parsed layout, an
 * OperationError with its exact text, or a read error when a number field runs past the end.
 * check_against_model runs an engine parser given as a callable and compares its outcome and
 * exception type with that result. On success it also checks that every range lies inside the
 * data. The layout it returns then feeds check_header_against_layout, which compares read_header's
 * byte copies with the bytes at those ranges. model_parse must come first, and the header check
 * needs a layout that passed the comparison.
 */
#pragma once
// A second, deliberately plain reading of the container layouts, written
// field by field from docs/FORMAT.md, that the parser targets hold the
// engine's offset parser against: same outcome, same message for the three
// user-facing errors, same version, flags, cipher ids, limit and the same
// place and length of every byte field. Plus the checks that hold whatever the
// input: every range inside the data, read_header's fields equal to the bytes
// of those ranges.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "core/constants.h"
#include "core/errors.h"
#include "engine/container_format.h"
#include "fuzz_support.h"

namespace kaldren::fuzz {

// Only the member matching kind is meaningful; a ReadError carries neither a message nor a
// compared layout.
struct ModelResult {
    enum class Kind { Parsed, OperationError, ReadError } kind = Kind::Parsed;
    std::string message;     // for OperationError
    ContainerLayout layout;  // for Parsed
};

namespace model_detail {

// Cursor that never reads outside the data: byte fields shrink to what is left, and number fields
// past the end set short_number.
struct Reader {
    std::span<const std::uint8_t> d;
    std::uint64_t pos = 0;
    bool short_number = false;

    // Clamps both ends to the data while advancing pos by the full n, so the range can be shorter
    // than asked, or empty, without counting as an error. E.g. with size 60 and pos 55, n 16 gives
    // {55, 5} and pos 71; a following bytes(12) gives {60, 0}.
    ByteRange bytes(std::uint64_t n) {
        const std::uint64_t size = d.size();
        const std::uint64_t start = std::min(pos, size);
        const std::uint64_t end = std::min(pos + n, size);
        pos += n;
        return {start, end - start};
    }
    // Little-endian: bytes 0x34 0x12 with width 2 give 0x1234.
    std::uint64_t number(unsigned width) {
        // Once one number is short, every later number returns 0 without moving pos, and the flag
        // stays set.
        if (short_number || pos + width > d.size()) {
            short_number = true;
            return 0;
        }
        std::uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(d[pos + i]) << (8 * i);
        pos += width;
        return v;
    }
    // Slot order is a 16-byte salt, a 12-byte nonce, a 16-byte tag, a 4-byte ciphertext length,
    // then that many ciphertext bytes.
    SlotRanges slot() {
        SlotRanges s;
        s.salt = bytes(16);
        s.nonce = bytes(12);
        s.tag = bytes(16);
        const std::uint64_t n = number(4);
        // Without a length, the ciphertext range keeps its default.
        if (short_number) return s;
        s.ciphertext = bytes(n);
        return s;
    }
};

}  // namespace model_detail

inline ModelResult model_parse(std::span<const std::uint8_t> d) {
    ModelResult r;
    // 55 is the version 1 header: 8 magic, 1 version, 2 attempts, 16 salt, 12 nonce and 16 tag
    // bytes. The size test comes before the magic test, so a short file gets this message whatever
    // its first bytes are.
    if (d.size() < 55) {
        r.kind = ModelResult::Kind::OperationError;
        r.message = "File is too small or severely corrupted.";
        return r;
    }
    if (std::memcmp(d.data(), "KALDREN2", 8) != 0) {
        r.kind = ModelResult::Kind::OperationError;
        r.message = "Not a valid KALDREN encrypted file.";
        return r;
    }
    // Reading starts after the magic and the version byte.
    model_detail::Reader rd{d, 9};
    ContainerLayout& l = r.layout;
    l.version = d[8];
    switch (l.version) {
        case 1:
            // Version 1 has no flags, cipher id or ciphertext length field.
            l.max_attempts = static_cast<std::uint16_t>(rd.number(2));
            l.real.salt = rd.bytes(16);
            l.real.nonce = rd.bytes(12);
            l.real.tag = rd.bytes(16);
            // The ciphertext is everything after the header, possibly empty.
            l.real.ciphertext = {55, d.size() - 55};
            break;
        case 2:
            l.flags = static_cast<std::uint8_t>(rd.number(1));
            l.max_attempts = static_cast<std::uint16_t>(rd.number(2));
            // Only bit 0 of flags selects a decoy slot; the other bits stay in flags but change
            // nothing here.
            l.has_decoy = l.flags & 1;
            l.real = rd.slot();
            if (l.has_decoy) l.decoy = rd.slot();
            break;
        case 3:
            l.flags = static_cast<std::uint8_t>(rd.number(1));
            l.cipher_id = static_cast<std::uint8_t>(rd.number(1));
            l.max_attempts = static_cast<std::uint16_t>(rd.number(2));
            l.has_decoy = l.flags & 1;
            l.real = rd.slot();
            if (l.has_decoy) {
                // The decoy's own cipher id comes before its slot.
                l.decoy_cipher_id = static_cast<std::uint8_t>(rd.number(1));
                l.decoy = rd.slot();
            }
            break;
        case 4:
            l.flags = static_cast<std::uint8_t>(rd.number(1));
            // This byte is read and discarded, but if it is missing the read still counts as
            // short.
            rd.number(1);
            // Version 4 sets cipher id 2 without reading it from the data.
            l.cipher_id = 2;
            l.max_attempts = static_cast<std::uint16_t>(rd.number(2));
            l.has_decoy = l.flags & 1;
            l.real_cascade.layer1 = rd.slot();
            l.real_cascade.layer2 = rd.slot();
            // Layer 2's ciphertext also fills the flat real slot.
            l.real.ciphertext = l.real_cascade.layer2.ciphertext;
            if (l.has_decoy) {
                l.decoy_cascade.layer1 = rd.slot();
                l.decoy_cascade.layer2 = rd.slot();
            }
            break;
        default:
            r.kind = ModelResult::Kind::OperationError;
            // E.g. a version byte of 9 yields "Unknown file format version: 9. Update KALDREN to
            // open this file."; version 0 also lands here.
            r.message = "Unknown file format version: " + std::to_string(l.version) +
                        ". Update KALDREN to open this file.";
            return r;
    }
    // A short number anywhere turns the outcome into a read error even though the layout was
    // partly filled; short byte fields alone do not.
    if (rd.short_number) r.kind = ModelResult::Kind::ReadError;
    return r;
}

// --- comparisons ---------------------------------------------------------------

inline bool same(ByteRange a, ByteRange b) {
    return a.offset == b.offset && a.length == b.length;
}
inline bool same(const SlotRanges& a, const SlotRanges& b) {
    return same(a.salt, b.salt) && same(a.nonce, b.nonce) && same(a.tag, b.tag) &&
           same(a.ciphertext, b.ciphertext);
}
inline bool same(const CascadeRanges& a, const CascadeRanges& b) {
    return same(a.layer1, b.layer1) && same(a.layer2, b.layer2);
}
// Every field is compared, including those of slots the version does not use, so the engine must
// leave them as the model does.
inline bool same(const ContainerLayout& a, const ContainerLayout& b) {
    return a.version == b.version && a.flags == b.flags && a.cipher_id == b.cipher_id &&
           a.max_attempts == b.max_attempts && a.has_decoy == b.has_decoy && same(a.real, b.real) &&
           same(a.decoy, b.decoy) && a.decoy_cipher_id == b.decoy_cipher_id &&
           same(a.real_cascade, b.real_cascade) && same(a.decoy_cascade, b.decoy_cascade);
}

inline void check_in_data(ByteRange r, std::uint64_t size, const char* field) {
    // Length is tested against size minus offset once offset is known not to exceed size, which
    // avoids overflow in offset plus length. E.g. offset 10 with length 2^64 - 5 would wrap to 4
    // and pass a test on the sum.
    if (r.offset > size || r.length > size - r.offset)
        fail(std::string("byte range of ") + field + " lies outside the data (offset " +
             std::to_string(r.offset) + ", length " + std::to_string(r.length) + ", data " +
             std::to_string(size) + ")");
}

inline void check_slot_in_data(const SlotRanges& s, std::uint64_t size) {
    check_in_data(s.salt, size, "salt");
    check_in_data(s.nonce, size, "nonce");
    check_in_data(s.tag, size, "tag");
    check_in_data(s.ciphertext, size, "ciphertext");
}

// All six slots are checked, whether the version uses them or not.
inline void check_layout_in_data(const ContainerLayout& l, std::uint64_t size) {
    check_slot_in_data(l.real, size);
    check_slot_in_data(l.decoy, size);
    check_slot_in_data(l.real_cascade.layer1, size);
    check_slot_in_data(l.real_cascade.layer2, size);
    check_slot_in_data(l.decoy_cascade.layer1, size);
    check_slot_in_data(l.decoy_cascade.layer2, size);
}

// The engine's outcome against the model's: runs `parse` and checks the kind
// of failure, the user-facing message and, on success, the whole layout.
// Any other exception type is a failure of the target.
template <typename Parse>
std::optional<ContainerLayout> check_against_model(std::span<const std::uint8_t> data,
                                                   const ModelResult& want, Parse&& parse,
                                                   const char* who) {
    using Kind = ModelResult::Kind;
    const std::string w(who);
    try {
        // parse runs inside the try, so each exception type it throws is matched against the
        // model's kind.
        ContainerLayout got = parse();
        if (want.kind != Kind::Parsed)
            fail(w + " parsed data that must fail" +
                 (want.kind == Kind::ReadError ? " with a read error" : " with: " + want.message));
        if (!same(got, want.layout)) fail(w + " layout differs from docs/FORMAT.md");
        // Runs only once the layout matches the model, so the range check covers both.
        check_layout_in_data(got, data.size());
        return got;
    } catch (const OperationError& e) {
        if (want.kind != Kind::OperationError)
            fail(w + " threw OperationError \"" + e.what() + "\" where the model " +
                 (want.kind == Kind::Parsed ? "parses" : "expects a read error"));
        // The message must match exactly.
        if (want.message != e.what())
            fail(w + " OperationError message \"" + e.what() + "\", expected \"" + want.message +
                 "\"");
    } catch (const ContainerReadError& e) {
        if (want.kind != Kind::ReadError)
            fail(w + " threw ContainerReadError \"" + e.what() + "\" where the model " +
                 (want.kind == Kind::Parsed ? "parses" : "expects: " + want.message));
    } catch (const std::exception& e) {
        // Caught last, so only OperationError and ContainerReadError count as expected failures;
        // an exception not derived from std::exception is not caught here.
        fail(w + " let an unexpected exception escape: " + e.what());
    }
    // Any caught exception ends here with no layout, so callers get a layout only from a parse the
    // model agreed with.
    return std::nullopt;
}

// read_header's copies against the layout's ranges: equal lengths, equal
// bytes, and the fields of the other versions empty (compared against an
// empty range).
inline void check_header_against_layout(std::span<const std::uint8_t> data,
                                        const ContainerHeader& h, const ContainerLayout& l) {
    // Each copy must have its range's length; the bytes are compared only when the copy is
    // non-empty.
    auto field = [&](const Bytes& got, ByteRange r, const char* name) {
        if (got.size() != r.length)
            fail(std::string("read_header field ") + name + " has " + std::to_string(got.size()) +
                 " bytes, the layout's range " + std::to_string(r.length));
        if (!got.empty() && std::memcmp(got.data(), data.data() + r.offset, got.size()) != 0)
            fail(std::string("read_header field ") + name + " differs from the bytes of its range");
    };
    check(h.version == l.version && h.flags == l.flags && h.cipher_id == l.cipher_id &&
              h.max_attempts == l.max_attempts && h.has_decoy == l.has_decoy,
          "read_header numbers differ from the layout");
    // Without a decoy, the header must report no decoy cipher id, whatever the layout holds.
    check(h.decoy_cipher_id == (l.has_decoy ? l.decoy_cipher_id : std::nullopt),
          "read_header decoy cipher id differs from the layout");
    const SlotRanges none{};
    const bool cascade = l.is_cascade();
    // In a cascade layout the flat real and decoy fields must be empty and only the layer fields
    // carry bytes; otherwise the layer fields must be empty.
    const SlotRanges& r = cascade ? none : l.real;
    const SlotRanges& d = cascade || !l.has_decoy ? none : l.decoy;
    const CascadeRanges cnone{};
    const CascadeRanges& rc = cascade ? l.real_cascade : cnone;
    const CascadeRanges& dc = cascade && l.has_decoy ? l.decoy_cascade : cnone;
    field(h.salt, r.salt, "salt");
    field(h.nonce, r.nonce, "nonce");
    field(h.tag, r.tag, "tag");
    // Taken from l.real in every case, so for a cascade h.ciphertext must equal the bytes of layer
    // 2's ciphertext, which model_parse copies there.
    field(h.ciphertext, l.real.ciphertext, "ciphertext");
    field(h.decoy_salt, d.salt, "decoy_salt");
    field(h.decoy_nonce, d.nonce, "decoy_nonce");
    field(h.decoy_tag, d.tag, "decoy_tag");
    field(h.decoy_ct, d.ciphertext, "decoy_ct");
    field(h.salt1, rc.layer1.salt, "salt1");
    field(h.nonce1, rc.layer1.nonce, "nonce1");
    field(h.tag1, rc.layer1.tag, "tag1");
    field(h.ct1, rc.layer1.ciphertext, "ct1");
    field(h.salt2, rc.layer2.salt, "salt2");
    field(h.nonce2, rc.layer2.nonce, "nonce2");
    field(h.tag2, rc.layer2.tag, "tag2");
    field(h.ct2, rc.layer2.ciphertext, "ct2");
    field(h.d_salt1, dc.layer1.salt, "d_salt1");
    field(h.d_nonce1, dc.layer1.nonce, "d_nonce1");
    field(h.d_tag1, dc.layer1.tag, "d_tag1");
    field(h.d_ct1, dc.layer1.ciphertext, "d_ct1");
    field(h.d_salt2, dc.layer2.salt, "d_salt2");
    field(h.d_nonce2, dc.layer2.nonce, "d_nonce2");
    field(h.d_tag2, dc.layer2.tag, "d_tag2");
    field(h.d_ct2, dc.layer2.ciphertext, "d_ct2");
}

}  // namespace kaldren::fuzz
