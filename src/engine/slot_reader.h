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
    // Whether every layer's tag was checked when the slot was opened; a
    // cascade opened for decryption has checked only its outer layer.
    bool checked_whole = true;
    int cipher_id = 0;
    SlotRanges single;
    CascadeRanges layers;
    Key32 key1;  // the slot key, or layer 1's key for a cascade
    Key32 key2;  // layer 2's key for a cascade
};

class ProgressMeter;

class SlotReader {
  public:
    SlotReader(const FileSource& src, const ContainerLayout& layout) : src_(src), layout_(layout) {}

    // Every byte of ciphertext streamed from now on advances `meter`.
    void set_meter(ProgressMeter* meter) { meter_ = meter; }

    // How much of a cascade `open` authenticates before it returns a slot.
    // In both cases the outer layer authenticates before the inner key is
    // derived.
    enum class Check {
        whole,        // both layers: nothing is left for decrypt_to to find
        outer_layer,  // only the outer layer; decrypt_to checks the inner one
                      // while it writes, saving a full pass over the data
    };

    // The first slot (real, then decoy) that the password opens, or none.
    // The real and decoy keys are derived together, so the time taken does
    // not tell which slot the password belongs to. `after_real`: the real
    // slot failed already; try only the decoy slot.
    std::optional<OpenedSlot> open(std::string_view password, std::string_view usb_id,
                                   Check check = Check::whole, bool after_real = false) const;

    // Decrypts an opened slot into `out_fd`. Throws if a layer that had
    // authenticated no longer does (the container changed since it was
    // opened); the caller then discards what was written. `authentic` is
    // false when the inner layer of a cascade opened with
    // Check::outer_layer fails: the slot does not open after all, and what
    // was written must be destroyed unseen.
    struct Decrypted {
        bool authentic = true;
        std::uint64_t written = 0;
    };
    Decrypted decrypt_to(const OpenedSlot& slot, int out_fd,
                         const std::filesystem::path& out_path) const;

    // The ciphertext bytes that opening and decrypting a slot of this
    // container stream through, for a progress display.
    std::uint64_t outer_length() const;

  private:
    std::optional<OpenedSlot> open_single(std::string_view password, std::string_view usb_id,
                                          bool after_real) const;
    std::optional<OpenedSlot> open_cascade(std::string_view password, std::string_view usb_id,
                                           Check check, bool after_real) const;
    bool authenticate(const OpenedSlot& slot, bool outer_only) const;
    // Streams a slot's outermost ciphertext through its cipher(s), handing
    // each plaintext chunk to `sink` (may be empty); returns whether each
    // layer's tag verified.
    struct Tags {
        bool outer = false;
        bool inner = true;  // no inner layer, or not run
    };
    template <typename Sink>
    Tags run(const OpenedSlot& slot, bool outer_only, Sink&& sink) const;
    Bytes read_range(ByteRange r) const;

    const FileSource& src_;
    const ContainerLayout& layout_;
    ProgressMeter* meter_ = nullptr;
};

}  // namespace kaldren
