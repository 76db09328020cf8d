#include "engine/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "core/audit_log.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/random.h"
#include "core/secret.h"
#include "core/stats.h"
#include "core/text_format.h"
#include "engine/aead.h"
#include "engine/container_format.h"
#include "engine/keys.h"
#include "engine/progress_meter.h"
#include "engine/secure_delete.h"
#include "engine/slot_reader.h"
#include "engine/user_file.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace detail {
void (*file_ops_checkpoint)(const char* step) = nullptr;
}

namespace {

void checkpoint(const char* step) {
    if (detail::file_ops_checkpoint) detail::file_ops_checkpoint(step);
}

constexpr std::size_t kChunk = 1 << 20;

const char* kAuthFailed = "Authentication failed.\nWrong password or unauthorised USB drive.";

std::string audit_cipher_name(int id) {
    switch (id) {
        case CIPHER_AES:
            return "AES-256-GCM";
        case CIPHER_CHACHA20:
            return "ChaCha20-Poly1305";
        case CIPHER_CASCADE:
            return "CASCADE";
        default:
            return "?";
    }
}

std::string verify_cipher_label(int id) {
    return id >= 0 && id <= 2 ? audit_cipher_name(id) : "cipher#" + std::to_string(id);
}

// The extension is the part of the base name from its last dot, unless every
// character before that dot is a dot too (".kaldren" has no extension).
std::string extension_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    for (std::size_t i = 0; i < dot; ++i)
        if (name[i] != '.') return name.substr(dot);
    return {};
}

// --- encryption --------------------------------------------------------------

// Writes the slot of one content at its planned place while the bytes stream
// through: the single cipher, or both cascade layers at once.
class SlotWriter {
  public:
    SlotWriter(int fd, const fs::path& path, const ContainerLayout& layout, bool decoy)
        : fd_(fd), path_(path), layout_(layout), decoy_(decoy) {}

    // Draws salts and nonces and records what to derive.
    void prepare(std::string_view password, std::vector<KeyRequest>& requests,
                 std::vector<Key32*>& outs) {
        if (layout_.is_cascade()) {
            cascade_ = true;
            draw(salt1_, nonce1_);
            draw(salt2_, nonce2_);
            pw1_.str().assign(password).append(":L1");
            pw2_.str().assign(password).append(":L2");
            requests.push_back({pw1_.str(), salt1_, {}});
            outs.push_back(&key1_);
            requests.push_back({pw2_.str(), salt2_, {}});
            outs.push_back(&key2_);
        } else {
            draw(salt1_, nonce1_);
            requests.push_back({password, salt1_, {}});
            outs.push_back(&key1_);
        }
    }

    void start(int cipher_id) {
        if (cascade_) {
            inner_.emplace(CIPHER_AES, key1_, nonce1_, AeadStream::Mode::Encrypt);
            outer_.emplace(CIPHER_CHACHA20, key2_, nonce2_, AeadStream::Mode::Encrypt);
            put(layer(1).salt, salt1_);
            put(layer(1).nonce, nonce1_);
            put(layer(2).salt, salt2_);
            put(layer(2).nonce, nonce2_);
        } else {
            inner_.emplace(cipher_id, key1_, nonce1_, AeadStream::Mode::Encrypt);
            put(single().salt, salt1_);
            put(single().nonce, nonce1_);
        }
    }

    // Encrypts `chunk` in place (it is consumed).
    void feed(std::span<std::uint8_t> chunk) {
        if (chunk.empty()) return;
        inner_->update(chunk, chunk.data());
        const SlotRanges& first = cascade_ ? layer(1) : single();
        pwrite_all(fd_, chunk.data(), chunk.size(), first.ciphertext.offset + written_, path_);
        if (cascade_) {
            outer_->update(chunk, chunk.data());
            pwrite_all(fd_, chunk.data(), chunk.size(), layer(2).ciphertext.offset + written_,
                       path_);
        }
        written_ += chunk.size();
    }

    void finish() {
        const Tag t1 = inner_->finish_encrypt();
        if (cascade_) {
            const Tag t2 = outer_->finish_encrypt();
            put(layer(1).tag, t1);
            put(layer(2).tag, t2);
        } else {
            put(single().tag, t1);
        }
    }

  private:
    static void draw(std::array<std::uint8_t, SALT_SIZE>& salt,
                     std::array<std::uint8_t, NONCE_SIZE>& nonce) {
        random_bytes(salt);
        random_bytes(nonce);
    }
    const SlotRanges& single() const { return decoy_ ? layout_.decoy : layout_.real; }
    const SlotRanges& layer(int n) const {
        const CascadeRanges& c = decoy_ ? layout_.decoy_cascade : layout_.real_cascade;
        return n == 1 ? c.layer1 : c.layer2;
    }
    void put(ByteRange r, std::span<const std::uint8_t> bytes) {
        pwrite_all(fd_, bytes.data(), bytes.size(), r.offset, path_);
    }

    int fd_;
    const fs::path& path_;
    const ContainerLayout& layout_;
    bool decoy_;
    bool cascade_ = false;
    std::array<std::uint8_t, SALT_SIZE> salt1_{}, salt2_{};
    std::array<std::uint8_t, NONCE_SIZE> nonce1_{}, nonce2_{};
    SecretString pw1_, pw2_;
    Key32 key1_, key2_;
    std::optional<AeadStream> inner_, outer_;
    std::uint64_t written_ = 0;
};

// Derives every requested key, two at a time where there are two.
void derive_all(const std::vector<KeyRequest>& requests, const std::vector<Key32*>& outs,
                std::string_view usb_id) {
    std::size_t i = 0;
    for (; i + 1 < requests.size(); i += 2) {
        KeyRequest a = requests[i], b = requests[i + 1];
        a.usb_id = b.usb_id = usb_id;
        derive_key_pair(a, b, *outs[i], *outs[i + 1]);
    }
    if (i < requests.size()) *outs[i] = _derive_key(requests[i].password, requests[i].salt, usb_id);
}

}  // namespace

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Puts a finished result in place beside `src`, never over an existing file,
// and only while the folder is still the one the operation started in.
void put_in_place(TempFile& tmp, const FileRef& src, const std::string& out_name) {
    require_same_folder(src);
    try {
        tmp.commit(TempFile::Replace::Refuse);
    } catch (const SystemError& e) {
        if (e.code() == EEXIST) throw RefusedError(existing_file_message(src.sibling(out_name)));
        throw;
    }
}

// A temporary file that receives plaintext is overwritten before it is
// removed, unless it was put in place: a decryption that fails part-way
// leaves none of the plaintext on the disk.
class WipeUnlessCommitted {
  public:
    explicit WipeUnlessCommitted(const TempFile& tmp) : tmp_(tmp) {}
    WipeUnlessCommitted(const WipeUnlessCommitted&) = delete;
    WipeUnlessCommitted& operator=(const WipeUnlessCommitted&) = delete;
    ~WipeUnlessCommitted() {
        struct stat st {};
        if (tmp_.fd() >= 0 && ::fstat(tmp_.fd(), &st) == 0 && st.st_size > 0)
            wipe_open_file(tmp_.fd(), static_cast<std::uint64_t>(st.st_size));
    }

  private:
    const TempFile& tmp_;
};

// Destroys the input once its result is in place: moved aside first (a
// crash while it is overwritten leaves a recognisable temporary file, never a
// damaged file under the user's name), then overwritten and deleted, and only
// if it is still the file the operation read (`read`).
void destroy_input(const FileRef& src, const struct stat& read, const char* before_delete,
                   const char* deleting, ProgressMeter* meter) {
    // Another file took the name while the operation ran (an editor that
    // saved by replacing it): it was never read, so it stays where it is.
    const auto refuse_replaced = [&](const std::string* kept_as) {
        throw RefusedError(quoted_for_display(src.path.string()) +
                           " was replaced by another file while the operation ran. The result "
                           "holds the content read before; the new file was kept" +
                           (kept_as
                                ? " as " + quoted_for_display(src.sibling(*kept_as).string()) + "."
                                : std::string(".")));
    };
    const auto replaced = [&](const std::string& name) {
        struct stat now {};
        return ::fstatat(src.dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               !same_file(now, read);
    };
    checkpoint(before_delete);
    if (replaced(src.name)) refuse_replaced(nullptr);
    const std::optional<std::string> aside = move_aside(src.dir, src.name);
    checkpoint(deleting);
    if (!aside) {
        secure_delete_at(src.dir, src.name, &read, meter);
        return;
    }
    if (replaced(*aside)) {
        // It changed between the check and the move: put it back.
        if (rename_noreplace_at(src.dir, aside->c_str(), src.name.c_str()) == 0)
            refuse_replaced(nullptr);
        refuse_replaced(&*aside);
    }
    secure_delete_at(src.dir, *aside, &read, meter);
}

// A meter for an operation with a display, none without (no cost).
std::optional<ProgressMeter> meter_for(const ByteProgress& on_bytes, std::uint64_t size,
                                       std::uint64_t work) {
    if (!on_bytes) return std::nullopt;
    return std::optional<ProgressMeter>(std::in_place, on_bytes, size, work);
}

ProgressMeter* ptr(std::optional<ProgressMeter>& m) {
    return m ? &*m : nullptr;
}

}  // namespace

fs::path encrypt_file(const fs::path& src_path, std::string_view password, std::string_view usb_id,
                      long long max_attempts, const std::optional<std::string>& duress_password,
                      std::span<const std::uint8_t> duress_data, int cipher_id,
                      const ByteProgress& on_bytes) {
    const HeldFile held = open_target(src_path);
    return encrypt_file(held.ref(), password, usb_id, max_attempts, duress_password, duress_data,
                        cipher_id, on_bytes);
}

fs::path encrypt_file(const FileRef& src_file, std::string_view password, std::string_view usb_id,
                      long long max_attempts, const std::optional<std::string>& duress_password,
                      std::span<const std::uint8_t> duress_data, int cipher_id,
                      const ByteProgress& on_bytes) {
    const std::string& name = src_file.name;
    const fs::path& src_path = src_file.path;
    if (extension_of(name) == ENC_EXT)
        throw OperationError("File already has " + std::string(ENC_EXT) + " — already encrypted?");

    OpenedFile opened = open_user_file(src_file);
    UniqueFd src = std::move(opened.fd);
    const struct stat st = opened.st;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);

    if (max_attempts < 0 || max_attempts > 65535)
        throw std::out_of_range("Max attempts must be a whole number from 0 to 65535 (got " +
                                std::to_string(max_attempts) + ").");
    if (cipher_id != CIPHER_CASCADE) (void)_build_cipher(cipher_id, Key32{}, Bytes(NONCE_SIZE));

    const std::string out_name = name + std::string(ENC_EXT);
    refuse_existing_output(src_file, out_name);

    const bool has_decoy = duress_password.has_value();
    const ContainerPlan plan = plan_container(
        cipher_id, has_decoy, static_cast<std::uint16_t>(max_attempts), size, duress_data.size());
    const fs::path out_path = src_file.sibling(out_name);

    TempFile tmp(src_file.dir, out_name, out_path, 0600);
    SlotWriter real(tmp.fd(), tmp.path(), plan.layout, false);
    std::optional<SlotWriter> decoy;
    std::vector<KeyRequest> requests;
    std::vector<Key32*> outs;
    real.prepare(password, requests, outs);
    if (has_decoy) {
        decoy.emplace(tmp.fd(), tmp.path(), plan.layout, true);
        decoy->prepare(*duress_password, requests, outs);
    }
    derive_all(requests, outs, usb_id);

    if (::ftruncate(tmp.fd(), static_cast<off_t>(plan.total_size)) != 0) throw_errno(tmp.path());
    for (const HeaderPiece& piece : plan_header_pieces(plan))
        pwrite_all(tmp.fd(), piece.bytes.data(), piece.bytes.size(), piece.offset, tmp.path());

    // One pass to encrypt, then the passes that overwrite the source.
    std::optional<ProgressMeter> meter =
        meter_for(on_bytes, size, size * (1 + SECURE_DELETE_PASSES + 1));
    SecretBytes buf(kChunk);
    real.start(cipher_id);
    std::uint64_t done = 0;
    for (;;) {
        ssize_t r = ::read(src.get(), buf.data(), kChunk);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_errno(src_path);
        }
        if (r == 0) break;
        if (done + static_cast<std::uint64_t>(r) > size) break;
        real.feed(std::span(buf.data(), static_cast<std::size_t>(r)));
        done += static_cast<std::uint64_t>(r);
        advance(ptr(meter), static_cast<std::uint64_t>(r));
    }
    // The source is destroyed afterwards, so every byte of it must be in the container.
    if (done != size)
        throw std::runtime_error("The file changed while it was being encrypted: " +
                                 quoted_for_display(src_path.string()));
    real.finish();

    if (decoy) {
        decoy->start(cipher_id);
        for (std::size_t off = 0; off < duress_data.size(); off += kChunk) {
            const std::size_t n = std::min(kChunk, duress_data.size() - off);
            std::copy_n(duress_data.begin() + static_cast<std::ptrdiff_t>(off), n, buf.data());
            decoy->feed(std::span(buf.data(), n));
        }
        decoy->finish();
    }
    src = UniqueFd();
    checkpoint("encrypt:before-commit");
    // The container gets the source's permission bits (it was private while
    // being written); a file system without modes keeps its own.
    ::fchmod(tmp.fd(), st.st_mode & 0777);
    put_in_place(tmp, src_file, out_name);

    destroy_input(src_file, st, "encrypt:before-delete", "encrypt:deleting", ptr(meter));
    stats_inc_encrypt(size);
    audit_log("ENCRYPT", name, "OK", usb_id, audit_cipher_name(cipher_id));
    if (meter) meter->finish();
    return out_path;
}

DecryptResult decrypt_file(const fs::path& src_path, std::string_view password,
                           std::string_view usb_id, const ByteProgress& on_bytes) {
    const HeldFile held = open_target(src_path);
    return decrypt_file(held.ref(), password, usb_id, on_bytes);
}

DecryptResult decrypt_file(const FileRef& src_file, std::string_view password,
                           std::string_view usb_id, const ByteProgress& on_bytes) {
    const std::string& name = src_file.name;
    if (!name.ends_with(ENC_EXT))
        throw OperationError("File does not have the expected .kaldren extension.");
    if (name == ENC_EXT)
        throw RefusedError(quoted_for_display(src_file.path.string()) +
                           " has no name before .kaldren, so there is no name to decrypt it "
                           "to. Rename it first, for example to file.kaldren.");

    OpenedFile opened = open_user_file(src_file);
    UniqueFd fd = std::move(opened.fd);
    const std::string out_name = name.substr(0, name.size() - ENC_EXT.size());
    refuse_existing_output(src_file, out_name);

    FileSource src(fd.get(), src_file.path);
    const ContainerLayout layout = parse_layout(src);

    SlotReader reader(src, layout);
    // Authenticating, decrypting, then overwriting the container.
    const std::uint64_t file_size = static_cast<std::uint64_t>(opened.st.st_size);
    std::optional<ProgressMeter> meter = meter_for(
        on_bytes, file_size, 2 * reader.outer_length() + (SECURE_DELETE_PASSES + 1) * file_size);
    reader.set_meter(ptr(meter));
    // A cascade is opened on its outer layer alone: the pass that decrypts
    // checks the inner layer's tag before the result is put in place.
    std::optional<OpenedSlot> slot = reader.open(password, usb_id, SlotReader::Check::outer_layer);
    const fs::path out_path = src_file.sibling(out_name);
    for (;;) {
        if (!slot) {
            audit_log("DECRYPT", name, "FAIL", usb_id);
            throw OperationError(kAuthFailed);
        }
        TempFile tmp(src_file.dir, out_name, out_path, 0600);
        const WipeUnlessCommitted wipe_on_failure(tmp);
        const SlotReader::Decrypted d = reader.decrypt_to(*slot, tmp.fd(), tmp.path());
        if (!d.authentic) {
            // The inner layer failed: what was written is overwritten and
            // removed as this iteration ends, and only the decoy slot is left.
            slot = slot->decoy || !layout.has_decoy
                       ? std::nullopt
                       : reader.open(password, usb_id, SlotReader::Check::outer_layer, true);
            continue;
        }
        fd = UniqueFd();
        checkpoint("decrypt:before-commit");
        put_in_place(tmp, src_file, out_name);

        destroy_input(src_file, opened.st, "decrypt:before-delete", "decrypt:deleting", ptr(meter));
        stats_inc_decrypt(d.written);
        audit_log("DECRYPT", name, "OK", usb_id);
        if (meter) meter->finish();
        return {out_path, layout.max_attempts};
    }
}

VerifyResult verify_file(const fs::path& src_path, std::string_view password,
                         std::string_view usb_id, const ByteProgress& on_bytes) {
    try {
        std::optional<UniqueFd> fd;
        std::optional<FileSource> src;
        ContainerLayout layout;
        try {
            // Never waits on a FIFO: one opened without blocking reads as empty.
            fd.emplace(open_or_throw(src_path, O_RDONLY | O_NONBLOCK));
            src.emplace(fd->get(), src_path);
            layout = parse_layout(*src);
        } catch (const std::exception& e) {
            return {false, std::string("Header parse failed: ") + e.what()};
        }
        SlotReader reader(*src, layout);
        // A cascade authenticates its outer layer, then both.
        std::optional<ProgressMeter> meter =
            meter_for(on_bytes, src->size(), reader.outer_length() * (layout.is_cascade() ? 2 : 1));
        reader.set_meter(ptr(meter));
        const std::optional<OpenedSlot> opened = reader.open(password, usb_id);
        if (opened && meter) meter->finish();
        if (opened && !opened->decoy) {
            std::string format = "v" + std::to_string(layout.version);
            if (layout.has_decoy) format += " / dual-slot";
            const std::string limit =
                layout.max_attempts == 0 ? "∞" : std::to_string(layout.max_attempts);
            return {true, "✓  Integrity OK  ·  Format " + format + "  ·  " +
                              verify_cipher_label(layout.cipher_id) +
                              "  ·  Attempts limit: " + limit + "  ·  Payload: " +
                              _fmt_size(static_cast<double>(layout.real.ciphertext.length))};
        }
        if (opened) {
            const std::uint64_t decoy_size = layout.is_cascade()
                                                 ? layout.decoy_cascade.layer2.ciphertext.length
                                                 : layout.decoy.ciphertext.length;
            return {true, "✓  Integrity OK  (decoy slot matched)  ·  Payload: " +
                              _fmt_size(static_cast<double>(decoy_size))};
        }
        return {false, "✕  Authentication failed — wrong password or USB, or file corrupted."};
    } catch (const std::exception& e) {
        // A read error part-way through the ciphertext: the file could not be read.
        return {false, std::string("Header parse failed: ") + e.what()};
    }
}

}  // namespace kaldren
