#pragma once
// Per-container attempt limits. A container may carry a limit of failed
// decryptions; this computer keeps one counter ("slot") per container path in
// ATTEMPTS_DIR, and once a container's counter reaches its limit every further
// decryption of it here is refused, even with the right password, until the
// slots are cleared. _attempt_decrypt_with_tracking is the only way the
// program decrypts: it wraps decrypt_file with the limit, the counter and the
// failure cooldown.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_io.h"
#include "core/progress.h"

namespace kaldren {

// ATTEMPTS_DIR / the first 24 hex digits of SHA-256 of the container's
// absolute path (links, "." and ".." resolved), so the count belongs to the
// path: a moved or renamed container starts again at 0.
std::filesystem::path _attempt_slot(const std::filesystem::path& file_path);

// A slot's content as a count: white space around it is ignored, then an
// optional sign and decimal digits; anything else is not a count. Counts
// beyond the integer range saturate, which keeps such a container blocked
// rather than wrapping round to a small number.
std::optional<long long> parse_attempt_count(std::string_view text);

// The slot's number; 0 when the slot is missing or its content (white space
// stripped) is not a decimal integer. A slot that exists but cannot be read
// throws SystemError.
long long get_attempt_count(const std::filesystem::path& file_path);

// Reads the count, adds 1 and writes the slot (atomically); returns the new
// count. Throws SystemError when the slot cannot be read or written.
long long increment_attempt_count(const std::filesystem::path& file_path);

// Deletes the slot when it exists. Throws SystemError when it cannot.
void reset_attempt_count(const std::filesystem::path& file_path);

// Name of the lock file (in lock_dir()) that a tracked decryption of a
// container with a limit holds from the limit check to the count:
// "attempt-{slot name}.lock".
std::string attempt_lock_name(const std::filesystem::path& file_path);

// The message of a container whose limit is reached.
std::string attempts_blocked_message(long long max_attempts);

// Decrypts a container through its attempt limit and the cooldown and
// returns the path of the written plaintext.
//  - AccessBlockedError: the limit is (or by this failure becomes) reached,
//    or the system refused access to the container or to the result
//    (permission denied; what() is the system's message). Nothing counted
//    in the latter case.
//  - OperationError: a failed attempt (with the remaining tries when the
//    container has a limit), a container that is not one, a wrong extension.
//  - SystemError / ContainerReadError: any other failure of file access.
//  - RefusedError: the container or its result would touch something the
//    user did not name (a link, a special file, a file with other hard
//    links, an existing file); raised before any key is derived and never
//    counted.
//  `on_bytes` (optional) follows the decryption through the container.
std::filesystem::path _attempt_decrypt_with_tracking(const std::filesystem::path& file_path,
                                                     std::string_view password,
                                                     std::string_view usb_id,
                                                     const ByteProgress& on_bytes = {});
// The same for a container in a folder the caller holds open; the slot is
// that of `file.path`.
std::filesystem::path _attempt_decrypt_with_tracking(const FileRef& file, std::string_view password,
                                                     std::string_view usb_id,
                                                     const ByteProgress& on_bytes = {});

}  // namespace kaldren
