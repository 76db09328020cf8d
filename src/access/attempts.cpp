#include "access/attempts.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>
#include <system_error>

#include "access/cooldown.h"
#include "core/digest.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_lock.h"
#include "core/paths.h"
#include "engine/container_format.h"
#include "engine/file_ops.h"
#include "engine/user_file.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

constexpr std::size_t kSlotNameLength = 24;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<long long> parse_attempt_count(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    bool saturated = false;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        if (!saturated && value > (LLONG_MAX - d) / 10) saturated = true;
        if (!saturated) value = value * 10 + d;
    }
    if (saturated) return negative ? LLONG_MIN : LLONG_MAX;
    return negative ? -value : value;
}

fs::path _attempt_slot(const fs::path& file_path) {
    std::error_code ec;
    fs::path abs = fs::absolute(file_path, ec);
    if (ec) abs = file_path;
    fs::path resolved = fs::weakly_canonical(abs, ec);
    // A path that cannot be resolved (a loop of links, a folder we may not
    // enter) still gets a stable slot from its normalised absolute form.
    if (ec) resolved = abs.lexically_normal();
    const std::string digest = sha256_hex(std::string_view(resolved.native()));
    return ATTEMPTS_DIR / digest.substr(0, kSlotNameLength);
}

long long get_attempt_count(const fs::path& file_path) {
    const fs::path slot = _attempt_slot(file_path);
    std::string content;
    try {
        content = read_text_file(slot);
    } catch (const SystemError& e) {
        if (e.code() == ENOENT || e.code() == ENOTDIR) return 0;
        throw;
    }
    return parse_attempt_count(content).value_or(0);
}

long long increment_attempt_count(const fs::path& file_path) {
    long long count = get_attempt_count(file_path);
    if (count < LLONG_MAX) ++count;
    _ensure_dirs();
    write_file_atomic(_attempt_slot(file_path), std::to_string(count));
    return count;
}

void reset_attempt_count(const fs::path& file_path) {
    const fs::path slot = _attempt_slot(file_path);
    std::error_code ec;
    fs::remove(slot, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) throw_system_error(ec.value(), slot);
}

std::string attempt_lock_name(const fs::path& file_path) {
    return "attempt-" + _attempt_slot(file_path).filename().string() + ".lock";
}

std::string attempts_blocked_message(long long max_attempts) {
    return "Maximum attempts (" + std::to_string(max_attempts) +
           ") exceeded.\nFurther decryption attempts are blocked.";
}

fs::path _attempt_decrypt_with_tracking(const fs::path& file_path, std::string_view password,
                                        std::string_view usb_id, const ByteProgress& on_bytes) {
    std::optional<HeldFile> held;
    try {
        held.emplace(open_target(file_path));
    } catch (const SystemError& e) {
        if (e.permission_denied()) throw AccessBlockedError(e.what());
        throw;
    }
    return _attempt_decrypt_with_tracking(held->ref(), password, usb_id, on_bytes);
}

fs::path _attempt_decrypt_with_tracking(const FileRef& file, std::string_view password,
                                        std::string_view usb_id, const ByteProgress& on_bytes) {
    const fs::path& file_path = file.path;
    // 1. The header alone tells the limit; its failures are not attempts.
    ContainerLayout layout;
    try {
        layout = read_container_layout(file);
    } catch (const SystemError& e) {
        if (e.permission_denied()) throw AccessBlockedError(e.what());
        throw;
    }
    const long long max_attempts = layout.max_attempts;

    // Several copies of the program may try the same container at once. Its
    // lock makes the check, the guess and the count one step, so together
    // they get exactly the guesses the limit allows and each failure counts.
    // Without the lock the limit could not be kept, so nothing starts.
    std::optional<FileLock> slot_lock;
    try {
        if (max_attempts > 0) slot_lock.emplace(attempt_lock_name(file_path));
    } catch (const SystemError& e) {
        if (e.permission_denied()) throw AccessBlockedError(e.what());
        throw;
    }

    // 2. A container at its limit is refused before any key is derived.
    if (max_attempts > 0 && get_attempt_count(file_path) >= max_attempts)
        throw AccessBlockedError(attempts_blocked_message(max_attempts));

    // 3. Decrypt.
    DecryptResult result;
    try {
        result = decrypt_file(file, password, usb_id, on_bytes);
    } catch (const OperationError&) {
        // 5. A failed attempt: cooldown first, then the container's counter.
        brute_mark_fail();
        if (max_attempts > 0) {
            const long long count = increment_attempt_count(file_path);
            const long long remaining = max_attempts - count;
            if (remaining <= 0) throw AccessBlockedError(attempts_blocked_message(max_attempts));
            throw OperationError("Authentication failed.\nAttempts remaining: " +
                                 std::to_string(remaining) + " / " + std::to_string(max_attempts));
        }
        throw;
    } catch (const SystemError& e) {
        // 6. Not an attempt. A refusal by the system is reported like a
        // blocked container, with the system's own words.
        if (e.permission_denied()) throw AccessBlockedError(e.what());
        throw;
    }

    // 4. Success (real or decoy slot). The plaintext is already in place and
    // the container gone, so a slot that cannot be removed must not turn the
    // success into an error; it only keeps a stale count for this path.
    try {
        reset_attempt_count(file_path);
    } catch (const SystemError&) {
    }
    brute_mark_success();
    // No count is left for this path, so neither is its lock file.
    if (slot_lock) slot_lock->remove();
    return result.path;
}

}  // namespace kaldren
