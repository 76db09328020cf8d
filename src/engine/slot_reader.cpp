#include "engine/slot_reader.h"

#include <stdexcept>
#include <vector>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/text_format.h"
#include "engine/aead.h"
#include "engine/keys.h"
#include "engine/progress_meter.h"

namespace kaldren {

namespace {

constexpr std::size_t kChunk = 1 << 20;

// A slot whose salt, nonce or tag was cut short by the end of the data can
// never authenticate, so no key is derived for it.
bool complete(const SlotRanges& s) {
    return s.salt.length == SALT_SIZE && s.nonce.length == NONCE_SIZE && s.tag.length == TAG_SIZE;
}

SecretString labelled(std::string_view password, const char* label) {
    SecretString s;
    s.str().assign(password).append(label);
    return s;
}

}  // namespace

Bytes SlotReader::read_range(ByteRange r) const {
    Bytes b(static_cast<std::size_t>(r.length));
    src_.read(r.offset, b);
    return b;
}

std::optional<OpenedSlot> SlotReader::open(std::string_view password, std::string_view usb_id,
                                           Check check, bool after_real) const {
    return layout_.is_cascade() ? open_cascade(password, usb_id, check, after_real)
                                : open_single(password, usb_id, after_real);
}

std::uint64_t SlotReader::outer_length() const {
    if (layout_.is_cascade()) return layout_.real_cascade.layer2.ciphertext.length;
    return layout_.real.ciphertext.length;
}

std::optional<OpenedSlot> SlotReader::open_single(std::string_view password,
                                                  std::string_view usb_id, bool after_real) const {
    // A version-3 header that names the cascade lacks the cascade's fields:
    // neither slot can open.
    if (layout_.cipher_id == CIPHER_CASCADE) return std::nullopt;

    std::vector<OpenedSlot> slots;
    auto add = [&](bool decoy, int cipher_id, const SlotRanges& r) {
        if ((cipher_id != CIPHER_AES && cipher_id != CIPHER_CHACHA20) || !complete(r)) return;
        OpenedSlot s;
        s.decoy = decoy;
        s.cipher_id = cipher_id;
        s.single = r;
        slots.push_back(std::move(s));
    };
    if (!after_real) add(false, layout_.cipher_id, layout_.real);
    if (layout_.has_decoy)
        add(true, layout_.decoy_cipher_id.value_or(layout_.cipher_id), layout_.decoy);

    std::vector<Bytes> salts;
    for (const OpenedSlot& s : slots) salts.push_back(read_range(s.single.salt));
    if (slots.size() == 2)
        derive_key_pair({password, salts[0], usb_id}, {password, salts[1], usb_id}, slots[0].key1,
                        slots[1].key1);
    else if (slots.size() == 1)
        slots[0].key1 = _derive_key(password, salts[0], usb_id);

    for (OpenedSlot& s : slots)
        if (authenticate(s, false)) return std::move(s);
    return std::nullopt;
}

std::optional<OpenedSlot> SlotReader::open_cascade(std::string_view password,
                                                   std::string_view usb_id, Check check,
                                                   bool after_real) const {
    std::vector<OpenedSlot> slots;
    auto add = [&](bool decoy, const CascadeRanges& c) {
        if (!complete(c.layer1) || !complete(c.layer2)) return;
        OpenedSlot s;
        s.decoy = decoy;
        s.cascade = true;
        s.cipher_id = CIPHER_CASCADE;
        s.layers = c;
        slots.push_back(std::move(s));
    };
    if (!after_real) add(false, layout_.real_cascade);
    if (layout_.has_decoy) add(true, layout_.decoy_cascade);

    // Layer 2 first: a wrong password fails there before layer 1's key is derived.
    const SecretString p2 = labelled(password, ":L2");
    std::vector<Bytes> salts;
    for (const OpenedSlot& s : slots) salts.push_back(read_range(s.layers.layer2.salt));
    if (slots.size() == 2)
        derive_key_pair({p2.str(), salts[0], usb_id}, {p2.str(), salts[1], usb_id}, slots[0].key2,
                        slots[1].key2);
    else if (slots.size() == 1)
        slots[0].key2 = _derive_key(p2.str(), salts[0], usb_id);

    const SecretString p1 = labelled(password, ":L1");
    for (OpenedSlot& s : slots) {
        if (!authenticate(s, true)) continue;
        s.key1 = _derive_key(p1.str(), read_range(s.layers.layer1.salt), usb_id);
        if (check == Check::outer_layer) {
            // The decryption checks layer 1's tag before anything is put in
            // place; a second pass here would only repeat its work.
            s.checked_whole = false;
            return std::move(s);
        }
        if (authenticate(s, false)) return std::move(s);
    }
    return std::nullopt;
}

template <typename Sink>
SlotReader::Tags SlotReader::run(const OpenedSlot& slot, bool outer_only, Sink&& sink) const {
    // The outermost layer is the only ciphertext read: layer 2 for a cascade
    // (whose plaintext is ct1, decrypted again by layer 1), else the slot's own.
    const SlotRanges& outer = slot.cascade ? slot.layers.layer2 : slot.single;
    const int outer_cipher = slot.cascade ? CIPHER_CHACHA20 : slot.cipher_id;
    const Key32& outer_key = slot.cascade ? slot.key2 : slot.key1;
    AeadStream first(outer_cipher, outer_key, read_range(outer.nonce), AeadStream::Mode::Decrypt);
    std::optional<AeadStream> second;
    if (slot.cascade && !outer_only)
        second.emplace(CIPHER_AES, slot.key1, read_range(slot.layers.layer1.nonce),
                       AeadStream::Mode::Decrypt);

    SecretBytes buf(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, outer.ciphertext.length)));
    for (std::uint64_t off = 0; off < outer.ciphertext.length;) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(kChunk, outer.ciphertext.length - off));
        std::span<std::uint8_t> chunk(buf.data(), n);
        src_.read(outer.ciphertext.offset + off, chunk);
        first.update(chunk, chunk.data());
        if (second) second->update(chunk, chunk.data());
        sink(std::span<const std::uint8_t>(chunk));
        off += n;
        advance(meter_, n);
    }
    Tags tags;
    tags.outer = first.finish_decrypt(read_range(outer.tag));
    if (second) tags.inner = second->finish_decrypt(read_range(slot.layers.layer1.tag));
    return tags;
}

bool SlotReader::authenticate(const OpenedSlot& slot, bool outer_only) const {
    const Tags t = run(slot, outer_only, [](std::span<const std::uint8_t>) {});
    return t.outer && t.inner;
}

SlotReader::Decrypted SlotReader::decrypt_to(const OpenedSlot& slot, int out_fd,
                                             const std::filesystem::path& out_path) const {
    Decrypted d;
    const Tags tags = run(slot, false, [&](std::span<const std::uint8_t> chunk) {
        write_all(out_fd, chunk.data(), chunk.size(), out_path);
        d.written += chunk.size();
    });
    // The outer layer (or the only one) authenticated when the slot was
    // opened, and so did the inner one unless it was left to this pass.
    if (!tags.outer || (!tags.inner && slot.checked_whole))
        throw std::runtime_error("The container changed while it was being decrypted: " +
                                 quoted_for_display(src_.path().string()));
    d.authentic = tags.inner;
    return d;
}

}  // namespace kaldren
