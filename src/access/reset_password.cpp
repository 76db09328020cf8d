#include "access/reset_password.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <system_error>
#include <vector>

#include "core/constants.h"
#include "core/digest.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/state_json.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

// A counter member as a whole number. The file lives on a removable drive
// and may have been edited by hand, so any type is read without failing: a
// missing member or one that is not a number counts as 0.
long long member_count(const ResetConfig& cfg, const char* key) {
    auto it = cfg.find(key);
    if (it == cfg.end()) return 0;
    const auto& v = *it;
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                              : static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return d > 0 ? LLONG_MAX : 0;
        d = std::trunc(d);
        if (d >= 9.2233720368547758e18) return LLONG_MAX;
        if (d <= -9.2233720368547758e18) return LLONG_MIN;
        return static_cast<long long>(d);
    }
    return 0;
}

// Whether a member is set, with the usual truth of a JSON value: false, null,
// 0, "" and empty containers are not.
bool member_true(const ResetConfig& cfg, const char* key) {
    auto it = cfg.find(key);
    if (it == cfg.end()) return false;
    const auto& v = *it;
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.empty();
}

bool hash_matches(const ResetConfig& cfg, const std::string& digest) {
    auto it = cfg.find("reset_hash");
    if (it == cfg.end() || !it->is_string()) return false;
    return constant_time_equal(it->get_ref<const std::string&>(), digest);
}

long long saturating_inc(long long n) {
    return n < LLONG_MAX ? n + 1 : n;
}

}  // namespace

// Deletes every entry of ATTEMPTS_DIR that can be deleted; returns how many.
long long clear_attempt_slots() {
    std::error_code ec;
    if (!fs::is_directory(ATTEMPTS_DIR, ec)) return 0;
    // Take the names first: deleting while reading the folder may skip names.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(ATTEMPTS_DIR, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    long long cleared = 0;
    for (const fs::path& entry : entries)
        if (::unlink(entry.c_str()) == 0) ++cleared;
    return cleared;
}

fs::path _reset_cfg_path(const fs::path& usb_mount) {
    return usb_mount / std::string(RESET_CONFIG_FILENAME);
}

std::optional<ResetConfig> load_reset_config(const fs::path& usb_mount) {
    try {
        // The drive is outside input: anything at that name but a regular
        // file (a FIFO would block the read for ever, a link lead elsewhere)
        // reads as no reset file.
        const std::optional<std::string> text = read_regular_text_file(_reset_cfg_path(usb_mount));
        if (!text) return std::nullopt;
        ResetConfig cfg = parse_state_json<ResetConfig>(*text);
        if (!cfg.is_object()) return std::nullopt;
        return cfg;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void save_reset_config(const fs::path& usb_mount, const ResetConfig& cfg) {
    const std::string text =
        cfg.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    write_file_atomic(_reset_cfg_path(usb_mount), text);
}

bool has_reset_password(const fs::path& usb_mount) {
    auto cfg = load_reset_config(usb_mount);
    return cfg && cfg->contains("reset_hash");
}

void create_reset_password(const fs::path& usb_mount, std::string_view password) {
    const std::string digest = sha256_hex(password);
    ResetConfig cfg = load_reset_config(usb_mount).value_or(ResetConfig::object());
    cfg["reset_hash"] = digest;
    if (!cfg.contains("reset_count")) cfg["reset_count"] = 0;
    if (!cfg.contains("reset_fail_count")) cfg["reset_fail_count"] = 0;
    if (!cfg.contains("reset_locked")) cfg["reset_locked"] = false;
    save_reset_config(usb_mount, cfg);
}

ResetResult can_reset(const fs::path& usb_mount) {
    auto cfg = load_reset_config(usb_mount);
    if (!cfg || !cfg->contains("reset_hash"))
        return {false, "No reset password configured for this USB."};
    if (member_true(*cfg, "reset_locked"))
        return {false, "Reset locked — 3 wrong reset passwords entered."};
    const long long used = member_count(*cfg, "reset_count");
    if (used >= MAX_RESETS)
        return {false, "Maximum resets (" + std::to_string(used) +
                           "/3) exhausted.\nUse CLEANUP → FULL CLEAR to start over."};
    return {true, "Resets used: " + std::to_string(used) + " / 3"};
}

ResetResult do_reset_counters(const fs::path& usb_mount, std::string_view password) {
    auto loaded = load_reset_config(usb_mount);
    if (!loaded || !loaded->contains("reset_hash"))
        return {false, "No reset password on this USB."};
    ResetConfig& cfg = *loaded;
    if (member_true(cfg, "reset_locked"))
        return {false, "Reset permanently locked after 3 wrong reset-password attempts."};
    const long long used = member_count(cfg, "reset_count");
    if (used >= MAX_RESETS)
        return {false, "Maximum resets (3) exhausted. Use CLEANUP → FULL CLEAR."};

    if (!hash_matches(cfg, sha256_hex(password))) {
        const long long fails = saturating_inc(member_count(cfg, "reset_fail_count"));
        cfg["reset_fail_count"] = fails;
        const long long remaining = MAX_RESET_FAILURES - fails;
        if (remaining <= 0) {
            cfg["reset_locked"] = true;
            save_reset_config(usb_mount, cfg);
            return {false,
                    "Wrong reset password.\n3/3 attempts used — reset permanently locked.\n"
                    "Files can still be decrypted with remaining attempts.\n"
                    "Use CLEANUP → FULL CLEAR to wipe and start over."};
        }
        save_reset_config(usb_mount, cfg);
        return {false, "Wrong reset password. " + std::to_string(remaining) +
                           " attempt(s) left before permanent lock."};
    }

    // The use is recorded on the drive before anything is cleared, so a drive
    // that cannot be written never yields a free reset.
    const long long now_used = saturating_inc(used);
    cfg["reset_fail_count"] = 0;
    cfg["reset_count"] = now_used;
    save_reset_config(usb_mount, cfg);

    const long long cleared = clear_attempt_slots();
    return {true, std::to_string(cleared) + " locked counter(s) cleared.  (Reset " +
                      std::to_string(now_used) + "/3 used)"};
}

void full_clear_usb_reset(const fs::path& usb_mount) noexcept {
    try {
        std::error_code ec;
        fs::remove(_reset_cfg_path(usb_mount), ec);
    } catch (...) {
    }
}

}  // namespace kaldren
