#pragma once
// The reset password kept on the USB drive itself. Set once per drive and
// stored only as a SHA-256 digest in RESET_CONFIG_FILENAME in the drive's root
// folder, it lets the owner clear every attempt counter on this computer — at
// most 3 times per drive — and 3 wrong reset passwords in a row lock it for
// good. Only removing the file (full clear) starts over.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kaldren {

// The reset file's object: "reset_hash", "reset_count", "reset_fail_count",
// "reset_locked" (in that order in a new file), plus any other members a
// stored file holds, kept in their order.
using ResetConfig = nlohmann::ordered_json;

// A success flag and a message for the user.
struct ResetResult {
    bool ok = false;
    std::string message;
};

inline constexpr int MAX_RESETS = 3;
inline constexpr int MAX_RESET_FAILURES = 3;

// The drive path joined with RESET_CONFIG_FILENAME.
std::filesystem::path _reset_cfg_path(const std::filesystem::path& usb_mount);

// The stored object, or nothing when the file is missing, unreadable,
// unparsable or not a JSON object.
std::optional<ResetConfig> load_reset_config(const std::filesystem::path& usb_mount);

// Replaces the file with `cfg` (two-space indentation), atomically. A failure
// (a read-only or full drive) throws SystemError.
void save_reset_config(const std::filesystem::path& usb_mount, const ResetConfig& cfg);

// True when the file holds "reset_hash", also when resets are locked or used up.
bool has_reset_password(const std::filesystem::path& usb_mount);

// Stores the digest of `password`, replacing any older one; counters and the
// lock that already exist stay as they are. Throws SystemError when the file
// cannot be written.
void create_reset_password(const std::filesystem::path& usb_mount, std::string_view password);

// Whether a reset may be tried, with the status text to show.
ResetResult can_reset(const std::filesystem::path& usb_mount);

// Checks the reset password and, when it matches, deletes every attempt slot
// on this computer. The file is saved before any slot is deleted; a failed
// save throws SystemError and nothing is deleted.
ResetResult do_reset_counters(const std::filesystem::path& usb_mount, std::string_view password);

// Removes the reset file; every failure is swallowed.
void full_clear_usb_reset(const std::filesystem::path& usb_mount) noexcept;

// Deletes every attempt counter (every entry of ATTEMPTS_DIR) that can be
// deleted; returns how many were.
long long clear_attempt_slots();

}  // namespace kaldren
