#pragma once
// The container layouts (versions 1 to 4) and their parser. The parser works
// over offsets: it reads only the number fields and records where every byte
// field lies, so a container on disk can be parsed without reading its
// ciphertext, which the file operations then stream range by range.
// read_header is the in-memory face of the same parser.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/file_io.h"

namespace kaldren {

// A byte field: where it starts and how many bytes of it the data holds. A
// field announced longer than the data is cut at the end of the data.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One single-cipher slot, or one layer record of a cascade slot.
struct SlotRanges {
    ByteRange salt, nonce, tag, ciphertext;
};

struct CascadeRanges {
    SlotRanges layer1;  // AES-256-GCM of the content (ct1)
    SlotRanges layer2;  // ChaCha20-Poly1305 of ct1 (ct2)
};

struct ContainerLayout {
    std::uint8_t version = 0;
    std::uint8_t flags = 0;
    std::uint8_t cipher_id = 0;  // 0 for versions 1-2, the stored byte for 3, always 2 for 4
    std::uint16_t max_attempts = 0;
    bool has_decoy = false;
    // Versions 1-3.
    SlotRanges real, decoy;
    std::optional<std::uint8_t> decoy_cipher_id;  // version 3 decoy slot only
    // Version 4.
    CascadeRanges real_cascade, decoy_cascade;

    bool is_cascade() const { return version == 4; }
};

// Random-access bytes the parser reads from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly out.size() bytes at offset (callers stay inside size()).
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint64_t size() const override { return data_.size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

  private:
    std::span<const std::uint8_t> data_;
};

// An open file read with pread; size taken once at construction.
class FileSource : public ByteSource {
  public:
    FileSource(int fd, std::filesystem::path path);
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    int fd_;
    std::filesystem::path path_;
    std::uint64_t size_ = 0;
};

// Parses the header. Throws OperationError for a too-small file, a wrong magic
// or an unknown version, and ContainerReadError when the data ends before a
// number field.
ContainerLayout parse_layout(const ByteSource& src);

// Opens and parses a container on disk, reading only its number fields.
// I/O failures are SystemErrors.
ContainerLayout read_container_layout(const std::filesystem::path& path);
// The same for a container about to be decrypted: opened like every file an
// operation destroys afterwards, so links, FIFOs, sockets, devices and files
// with other hard links are refused (RefusedError) before anything is read.
ContainerLayout read_container_layout(const FileRef& file);

// The parsed header with copies of every byte field.
struct ContainerHeader {
    std::uint8_t version = 0;
    std::uint8_t flags = 0;
    std::uint8_t cipher_id = 0;
    std::uint16_t max_attempts = 0;
    bool has_decoy = false;
    // Versions 1-3 (and `ciphertext` = ct2 in version 4).
    Bytes salt, nonce, tag, ciphertext;
    // Versions 2-3 with a decoy slot.
    std::optional<std::uint8_t> decoy_cipher_id;
    Bytes decoy_salt, decoy_nonce, decoy_tag, decoy_ct;
    // Version 4.
    Bytes salt1, nonce1, tag1, ct1, salt2, nonce2, tag2, ct2;
    Bytes d_salt1, d_nonce1, d_tag1, d_ct1, d_salt2, d_nonce2, d_tag2, d_ct2;
};

ContainerHeader read_header(std::span<const std::uint8_t> raw);

// --- writing -----------------------------------------------------------------

// Versions 3 and 4 store each slot's ciphertext length in 32 bits: no content
// of theirs may be larger. A decoy is always stored in one of them.
inline constexpr std::uint64_t MAX_SLOT_CONTENT = 0xFFFFFFFFull;

// Version the writer produces for a cipher and decoy choice.
std::uint8_t container_version_for(int cipher_id, bool has_decoy);

// Sizes and offsets of a container the writer is about to produce for a
// content of `content_size` bytes and a decoy content of `decoy_size` bytes.
struct ContainerPlan {
    std::uint8_t version = 0;
    std::uint8_t cipher_id = 0;
    std::uint16_t max_attempts = 0;
    bool has_decoy = false;
    std::uint64_t content_size = 0;
    std::uint64_t decoy_size = 0;
    ContainerLayout layout;  // where every field will be
    std::uint64_t total_size = 0;
};
ContainerPlan plan_container(int cipher_id, bool has_decoy, std::uint16_t max_attempts,
                             std::uint64_t content_size, std::uint64_t decoy_size);

// The fixed bytes of a planned container: magic, version, flags, cipher id,
// max attempts and every length field, with zeros where salts, nonces, tags
// and ciphertexts go. Returned as (offset, bytes) pieces in file order.
struct HeaderPiece {
    std::uint64_t offset;
    Bytes bytes;
};
std::vector<HeaderPiece> plan_header_pieces(const ContainerPlan& plan);

}  // namespace kaldren
