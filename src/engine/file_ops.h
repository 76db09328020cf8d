#pragma once
// Encryption, decryption and verification of single files, and secure
// deletion. Data is streamed in chunks; results are written to a temporary
// file beside the target, flushed and renamed into place before the input is
// destroyed, so a crash leaves either the input or a complete result.
//
// An operation works in one folder, held open from start to end, and never
// replaces a file: a result whose name is taken, a symbolic link, a FIFO,
// socket or device, a file with other hard links are refused (RefusedError)
// before any key is derived. Given a path, an operation first removes the
// leftovers that interrupted operations on the same name left behind.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/progress.h"

namespace kaldren {

// `on_bytes` (optional) follows each operation through its data, the
// overwriting of the input included: (bytes done, bytes of the input).
//
// Returns the container's path. `max_attempts` must be 0..65535.
std::filesystem::path encrypt_file(const std::filesystem::path& src_path, std::string_view password,
                                   std::string_view usb_id, long long max_attempts,
                                   const std::optional<std::string>& duress_password = std::nullopt,
                                   std::span<const std::uint8_t> duress_data = {},
                                   int cipher_id = CIPHER_AES, const ByteProgress& on_bytes = {});

// The same on a file in a folder the caller holds open (a batch, which
// removes the leftovers of its whole tree itself).
std::filesystem::path encrypt_file(const FileRef& src, std::string_view password,
                                   std::string_view usb_id, long long max_attempts,
                                   const std::optional<std::string>& duress_password = std::nullopt,
                                   std::span<const std::uint8_t> duress_data = {},
                                   int cipher_id = CIPHER_AES, const ByteProgress& on_bytes = {});

struct DecryptResult {
    std::filesystem::path path;  // the written plaintext
    int max_attempts = 0;        // the container's limit
};
// Only _attempt_decrypt_with_tracking calls this.
DecryptResult decrypt_file(const std::filesystem::path& src_path, std::string_view password,
                           std::string_view usb_id, const ByteProgress& on_bytes = {});
DecryptResult decrypt_file(const FileRef& src, std::string_view password, std::string_view usb_id,
                           const ByteProgress& on_bytes = {});

struct VerifyResult {
    bool ok = false;
    std::string text;
};
// Never throws; writes nothing.
VerifyResult verify_file(const std::filesystem::path& src_path, std::string_view password,
                         std::string_view usb_id, const ByteProgress& on_bytes = {});

namespace detail {
// Test seam: when set, called at the points where a crash matters most
// ("{encrypt|decrypt}:before-commit", ":before-delete" and ":deleting", the
// last while the input is being overwritten), so tests can stop the process there.
extern void (*file_ops_checkpoint)(const char* step);
}  // namespace detail

// Overwrites the file (3 random passes, a zero pass) and deletes it. Never
// throws. Only a regular file with one link is overwritten, never through a
// link; anything else at the path is only unlinked.
void secure_delete(const std::filesystem::path& path) noexcept;

}  // namespace kaldren
