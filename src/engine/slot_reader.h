#pragma once
// Opens the slots of a container on disk: derives the keys, authenticates a
// slot by streaming its ciphertext without keeping any plaintext, and only
// then decrypts it into a file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/secret.h"
#include "engine/container_format.h"

namespace kaldren {

struct OpenedSlot {
    bool decoy = false;
    bool cascade = false;
    int cipher_id = 0;
    SlotRanges single;
    CascadeRanges layers;
    Key32 key1;  // the slot key, or layer 1's key for a cascade
    Key32 key2;  // layer 2's key for a cascade
};

class SlotReader {
  public:
    SlotReader(const FileSource& src, const ContainerLayout& layout) : src_(src), layout_(layout) {}

    // The first slot (real, then decoy) that the password opens, or none.
    // The real and decoy keys are derived together, so the time taken does
    // not tell which slot the password belongs to.
    std::optional<OpenedSlot> open(std::string_view password, std::string_view usb_id) const;

    // Decrypts an opened slot into `out_fd` and returns the number of bytes
    // written. Throws if the container no longer authenticates (it changed
    // since it was opened); the caller then discards what was written.
    std::uint64_t decrypt_to(const OpenedSlot& slot, int out_fd,
                             const std::filesystem::path& out_path) const;

  private:
    std::optional<OpenedSlot> open_single(std::string_view password, std::string_view usb_id) const;
    std::optional<OpenedSlot> open_cascade(std::string_view password,
                                           std::string_view usb_id) const;
    bool authenticate(const OpenedSlot& slot, bool outer_only) const;
    // Streams a slot's outermost ciphertext through its cipher(s), handing
    // each plaintext chunk to `sink` (may be empty); returns whether every tag
    // verified.
    template <typename Sink>
    bool run(const OpenedSlot& slot, bool outer_only, Sink&& sink) const;
    Bytes read_range(ByteRange r) const;

    const FileSource& src_;
    const ContainerLayout& layout_;
};

}  // namespace kaldren
