/*
 * Reads and plans the byte layout of the four container versions. Reading goes through a
 * ByteSource (memory or file) and a Cursor that walks the fields in order; parse_layout turns them
 * into a ContainerLayout of byte ranges without reading salts or ciphertext, and read_header
 * copies those ranges out of an in-memory image. Writing runs the other way: container_version_for
 * picks the version, plan_container lays out every range and the total size, and
 * plan_header_pieces produces the fixed bytes (magic, version, flags, ids, max attempts, lengths)
 * with the offsets they go to.
 */
#include "engine/container_format.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/constants.h"
#include "core/errors.h"
#include "engine/user_file.h"

namespace kaldren {

void MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::memcpy(out.data(), data_.data() + offset, out.size());
}

FileSource::FileSource(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw_errno(path_);
    // A directory can be opened and passes fstat, so it is refused here with EISDIR.
    if (S_ISDIR(st.st_mode)) throw_system_error(EISDIR, path_);
    // The size is taken once, so later growth of the file is not seen by parsing.
    size_ = static_cast<std::uint64_t>(st.st_size);
}

void FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    pread_exact(fd_, out.data(), out.size(), offset, path_);
}

namespace {

// Walks the fields of a container in order. Byte fields are recorded as
// ranges (cut at the end of the data); number fields are read and must lie
// wholly inside the data.
class Cursor {
  public:
    explicit Cursor(const ByteSource& src) : src_(src), size_(src.size()) {}

    // Example: with 100 bytes and pos_ at 90, bytes(20) gives offset 90 and length 10 and moves
    // pos_ to 110. A later bytes() gives an empty range at 100, and a later number read throws.
    ByteRange bytes(std::uint64_t n) {
        ByteRange r;
        r.offset = std::min(pos_, size_);
        const std::uint64_t end = pos_ + n;
        r.length = std::min(end, size_) - r.offset;
        pos_ = end;
        return r;
    }
    ByteRange rest() {
        ByteRange r{std::min(pos_, size_), size_ - std::min(pos_, size_)};
        pos_ = size_;
        return r;
    }
    std::uint8_t u8(const char* field) {
        std::uint8_t b[1];
        number(b, field);
        return b[0];
    }
    // Numbers are little-endian: bytes 34 12 give 0x1234.
    std::uint16_t u16(const char* field) {
        std::uint8_t b[2];
        number(b, field);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t u32(const char* field) {
        std::uint8_t b[4];
        number(b, field);
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }

  private:
    void number(std::span<std::uint8_t> out, const char* field) {
        // pos_ can pass size_ after a clipped bytes(), so that case is tested first and size_ -
        // pos_ cannot wrap.
        if (pos_ > size_ || size_ - pos_ < out.size()) {
            throw ContainerReadError("Container data ends before the " + std::string(field) +
                                     " field (offset " + std::to_string(pos_) + ", " +
                                     std::to_string(size_) + " bytes in all).");
        }
        src_.read(pos_, out);
        pos_ += out.size();
    }

    const ByteSource& src_;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
};

// salt | nonce | tag | u32 length | ciphertext
SlotRanges read_length_prefixed_slot(Cursor& c, const char* length_field) {
    SlotRanges s;
    s.salt = c.bytes(SALT_SIZE);
    s.nonce = c.bytes(NONCE_SIZE);
    s.tag = c.bytes(TAG_SIZE);
    // A declared length larger than what remains does not throw; the range is clipped like any
    // byte field.
    s.ciphertext = c.bytes(c.u32(length_field));
    return s;
}

// Both layers are full slot records in turn, each with its own salt, nonce, tag and length.
CascadeRanges read_cascade_slot(Cursor& c, bool decoy) {
    CascadeRanges r;
    r.layer1 = read_length_prefixed_slot(c, decoy ? "decoy layer 1 length" : "layer 1 length");
    r.layer2 = read_length_prefixed_slot(c, decoy ? "decoy layer 2 length" : "layer 2 length");
    return r;
}

}  // namespace

ContainerLayout parse_layout(const ByteSource& src) {
    // A file that is too small and one with the wrong magic both give OperationError, not
    // ContainerReadError.
    if (src.size() < MIN_FILESIZE) throw OperationError("File is too small or severely corrupted.");
    std::uint8_t magic[8];
    src.read(0, magic);
    if (std::memcmp(magic, MAGIC.data(), MAGIC.size()) != 0)
        throw OperationError("Not a valid KALDREN encrypted file.");

    Cursor c(src);
    c.bytes(MAGIC.size());
    ContainerLayout h;
    h.version = c.u8("version");
    switch (h.version) {
        // Version 1 has no flags, cipher id or length field and no decoy; its ciphertext runs to
        // the end of the data.
        case FORMAT_VER:
            h.max_attempts = c.u16("max attempts");
            h.real.salt = c.bytes(SALT_SIZE);
            h.real.nonce = c.bytes(NONCE_SIZE);
            h.real.tag = c.bytes(TAG_SIZE);
            h.real.ciphertext = c.rest();
            break;
        // Version 2 has no cipher id byte, and its decoy uses the same record shape as the real
        // slot.
        case FORMAT_VER_2:
            h.flags = c.u8("flags");
            h.max_attempts = c.u16("max attempts");
            h.has_decoy = (h.flags & 1) != 0;
            h.real = read_length_prefixed_slot(c, "ciphertext length");
            if (h.has_decoy) h.decoy = read_length_prefixed_slot(c, "decoy ciphertext length");
            break;
        case FORMAT_VER_3:
            h.flags = c.u8("flags");
            h.cipher_id = c.u8("cipher id");
            h.max_attempts = c.u16("max attempts");
            h.has_decoy = (h.flags & 1) != 0;
            h.real = read_length_prefixed_slot(c, "ciphertext length");
            if (h.has_decoy) {
                // Only version 3 stores a separate cipher id for the decoy, just before the decoy
                // salt.
                h.decoy_cipher_id = c.u8("decoy cipher id");
                h.decoy = read_length_prefixed_slot(c, "decoy ciphertext length");
            }
            break;
        case FORMAT_VER_4:
            h.flags = c.u8("flags");
            // Read only to step over the byte.
            c.u8("cipher id");  // always the cascade, whatever the byte says
            h.cipher_id = CIPHER_CASCADE;
            h.max_attempts = c.u16("max attempts");
            h.has_decoy = (h.flags & 1) != 0;
            h.real_cascade = read_cascade_slot(c, false);
            // real.ciphertext mirrors layer 2, so code that reads only real.ciphertext gets a
            // range in every version.
            h.real.ciphertext = h.real_cascade.layer2.ciphertext;
            if (h.has_decoy) h.decoy_cascade = read_cascade_slot(c, true);
            break;
        default:
            throw OperationError("Unknown file format version: " + std::to_string(h.version) +
                                 ". Update KALDREN to open this file.");
    }
    return h;
}

ContainerLayout read_container_layout(const std::filesystem::path& path) {
    UniqueFd fd = open_or_throw(path, O_RDONLY);
    FileSource src(fd.get(), path);
    return parse_layout(src);
}

ContainerLayout read_container_layout(const FileRef& file) {
    // The descriptor from open_user_file is owned by opened and stays open until parsing is done.
    const OpenedFile opened = open_user_file(file);
    FileSource src(opened.fd.get(), file.path);
    return parse_layout(src);
}

namespace {
// Ranges from parse_layout are clipped to the source size, so a truncated container gives shorter
// fields here rather than an error.
Bytes copy_range(std::span<const std::uint8_t> raw, ByteRange r) {
    return Bytes(raw.begin() + static_cast<std::ptrdiff_t>(r.offset),
                 raw.begin() + static_cast<std::ptrdiff_t>(r.offset + r.length));
}
}  // namespace

ContainerHeader read_header(std::span<const std::uint8_t> raw) {
    MemorySource src(raw);
    const ContainerLayout l = parse_layout(src);
    ContainerHeader h;
    h.version = l.version;
    h.flags = l.flags;
    h.cipher_id = l.cipher_id;
    h.max_attempts = l.max_attempts;
    h.has_decoy = l.has_decoy;
    auto cp = [&](ByteRange r) { return copy_range(raw, r); };
    // Non-cascade layouts fill the single-cipher fields; cascade layouts fill the per-layer fields
    // below instead.
    if (!l.is_cascade()) {
        h.salt = cp(l.real.salt);
        h.nonce = cp(l.real.nonce);
        h.tag = cp(l.real.tag);
        h.ciphertext = cp(l.real.ciphertext);
        if (l.has_decoy) {
            h.decoy_cipher_id = l.decoy_cipher_id;
            h.decoy_salt = cp(l.decoy.salt);
            h.decoy_nonce = cp(l.decoy.nonce);
            h.decoy_tag = cp(l.decoy.tag);
            h.decoy_ct = cp(l.decoy.ciphertext);
        }
        return h;
    }
    const CascadeRanges& r = l.real_cascade;
    h.salt1 = cp(r.layer1.salt);
    h.nonce1 = cp(r.layer1.nonce);
    h.tag1 = cp(r.layer1.tag);
    h.ct1 = cp(r.layer1.ciphertext);
    h.salt2 = cp(r.layer2.salt);
    h.nonce2 = cp(r.layer2.nonce);
    h.tag2 = cp(r.layer2.tag);
    h.ct2 = cp(r.layer2.ciphertext);
    // As in the layout, ciphertext repeats layer 2's ciphertext.
    h.ciphertext = h.ct2;
    if (l.has_decoy) {
        const CascadeRanges& d = l.decoy_cascade;
        h.d_salt1 = cp(d.layer1.salt);
        h.d_nonce1 = cp(d.layer1.nonce);
        h.d_tag1 = cp(d.layer1.tag);
        h.d_ct1 = cp(d.layer1.ciphertext);
        h.d_salt2 = cp(d.layer2.salt);
        h.d_nonce2 = cp(d.layer2.nonce);
        h.d_tag2 = cp(d.layer2.tag);
        h.d_ct2 = cp(d.layer2.ciphertext);
    }
    return h;
}

// --- writing -----------------------------------------------------------------

std::uint8_t container_version_for(int cipher_id, bool has_decoy) {
    // Examples: the cascade gives version 4, AES without a decoy version 1, and AES with a decoy
    // or any other id version 3. Version 2 is only ever read.
    if (cipher_id == CIPHER_CASCADE) return FORMAT_VER_4;
    if (cipher_id == CIPHER_AES && !has_decoy) return FORMAT_VER;
    return FORMAT_VER_3;
}

namespace {

// Lays out a slot record "salt nonce tag [u32 length] ciphertext" at `pos`.
SlotRanges place_slot(std::uint64_t& pos, std::uint64_t content, bool length_field) {
    SlotRanges s;
    s.salt = {pos, SALT_SIZE};
    s.nonce = {pos + SALT_SIZE, NONCE_SIZE};
    s.tag = {pos + SALT_SIZE + NONCE_SIZE, TAG_SIZE};
    pos += SALT_SIZE + NONCE_SIZE + TAG_SIZE + (length_field ? 4 : 0);
    s.ciphertext = {pos, content};
    pos += content;
    return s;
}

void put_u16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

ContainerPlan plan_container(int cipher_id, bool has_decoy, std::uint16_t max_attempts,
                             std::uint64_t content_size, std::uint64_t decoy_size) {
    ContainerPlan p;
    p.version = container_version_for(cipher_id, has_decoy);
    // Versions 3 and 4 store each ciphertext length in 32 bits.
    if (p.version != FORMAT_VER &&
        (content_size > MAX_SLOT_CONTENT || (has_decoy && decoy_size > MAX_SLOT_CONTENT)))
        throw std::length_error(
            "File is too large for this cipher or decoy choice (4 GiB at most); "
            "AES-256-GCM without a duress password has no such limit.");
    p.cipher_id = static_cast<std::uint8_t>(cipher_id);
    p.max_attempts = max_attempts;
    p.has_decoy = has_decoy;
    p.content_size = content_size;
    // decoy_size is zeroed when there is no decoy, so callers may pass any value then.
    p.decoy_size = has_decoy ? decoy_size : 0;
    ContainerLayout& l = p.layout;
    l.version = p.version;
    l.max_attempts = max_attempts;
    l.has_decoy = has_decoy;
    l.flags = has_decoy ? 1 : 0;
    std::uint64_t pos;
    switch (p.version) {
        case FORMAT_VER:
            l.cipher_id = CIPHER_AES;
            // 11 covers magic, version byte and the 2-byte max attempts, the fields parse_layout
            // reads before the version-1 salt.
            pos = 11;
            l.real = place_slot(pos, content_size, false);
            break;
        case FORMAT_VER_3:
            l.cipher_id = p.cipher_id;
            // 13 adds the flags and cipher id bytes of versions 3 and 4.
            pos = 13;
            l.real = place_slot(pos, content_size, true);
            if (has_decoy) {
                l.decoy_cipher_id = p.cipher_id;
                // Steps over the decoy cipher id byte that plan_header_pieces places just before
                // the decoy salt.
                pos += 1;
                l.decoy = place_slot(pos, decoy_size, true);
            }
            break;
        default:  // FORMAT_VER_4
            l.cipher_id = CIPHER_CASCADE;
            pos = 13;
            // Both cascade layers get content_size ciphertext bytes, laid out one after the other.
            l.real_cascade.layer1 = place_slot(pos, content_size, true);
            l.real_cascade.layer2 = place_slot(pos, content_size, true);
            l.real.ciphertext = l.real_cascade.layer2.ciphertext;
            if (has_decoy) {
                l.decoy_cascade.layer1 = place_slot(pos, decoy_size, true);
                l.decoy_cascade.layer2 = place_slot(pos, decoy_size, true);
            }
            break;
    }
    // Example: version 1 with 100 bytes of content totals 11 + SALT_SIZE + NONCE_SIZE + TAG_SIZE +
    // 100.
    p.total_size = pos;
    return p;
}

std::vector<HeaderPiece> plan_header_pieces(const ContainerPlan& p) {
    std::vector<HeaderPiece> pieces;
    Bytes head(MAGIC.begin(), MAGIC.end());
    head.push_back(p.version);
    if (p.version != FORMAT_VER) {
        head.push_back(p.has_decoy ? 1 : 0);
        // For version 4 the cipher id byte is always the cascade, the value parse_layout assumes
        // whatever the byte says.
        head.push_back(p.version == FORMAT_VER_4 ? CIPHER_CASCADE : p.cipher_id);
    }
    put_u16(head, p.max_attempts);
    pieces.push_back({0, std::move(head)});

    // Length fields sit right before their ciphertext; the version-3 decoy
    // cipher id sits right before the decoy salt.
    auto length_field = [&](const SlotRanges& s) {
        // place_slot puts the 4-byte length right before the ciphertext, hence offset - 4; version
        // 1 gets no length pieces.
        Bytes b;
        put_u32(b, s.ciphertext.length);
        pieces.push_back({s.ciphertext.offset - 4, std::move(b)});
    };
    const ContainerLayout& l = p.layout;
    if (p.version == FORMAT_VER_3) {
        length_field(l.real);
        if (p.has_decoy) {
            // offset - 1 matches the pos += 1 that plan_container leaves before the decoy salt.
            pieces.push_back({l.decoy.salt.offset - 1, Bytes{p.cipher_id}});
            length_field(l.decoy);
        }
    } else if (p.version == FORMAT_VER_4) {
        length_field(l.real_cascade.layer1);
        length_field(l.real_cascade.layer2);
        if (p.has_decoy) {
            length_field(l.decoy_cascade.layer1);
            length_field(l.decoy_cascade.layer2);
        }
    }
    return pieces;
}

}  // namespace kaldren
