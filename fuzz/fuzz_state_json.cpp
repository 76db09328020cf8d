// Every JSON state reader on the same bytes. Each input is written as the
// statistics file, the cooldown state, the bindings file, the reset file on a
// drive, the backup index and a backup's "meta.json", and each reader (and the
// writer that rewrites what it read) runs on it:
//
// - statistics: _load_stats always gives an object (the stored one, or the
//   defaults); an update after it keeps every other member and its order;
// - cooldown: _load_brute_state and brute_remaining give a finite wait
//   between 0 and the wait of the loaded count; the state written for the
//   loaded values reads back as the same values;
// - bindings: load_usb_id is the first of _load_all_usb_ids; removing it
//   takes exactly that one out; removing an unbound id changes nothing;
// - reset file: load_reset_config, has_reset_password and can_reset agree;
//   do_reset_counters changes only the counters and the lock;
//   create_reset_password replaces the hash and keeps counters and lock;
// - backup index: _load_backup_index, saved and loaded again, is unchanged;
// - backup meta: load_backup_meta fails only with a runtime error; what it
//   reads survives being written back; rename, restore (no blobs exist here)
//   and password change report what the metadata calls for;
// - backup ids made from the input as a name are safe folder names.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/cooldown.h"
#include "access/reset_password.h"
#include "backup/backup_id.h"
#include "backup/backup_store.h"
#include "core/audit_log.h"
#include "core/digest.h"
#include "core/paths.h"
#include "core/stats.h"
#include "fuzz_support.h"
#include "usb/bindings.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace kaldren;
using namespace kaldren::fuzz;

namespace {

constexpr const char* kMetaId = "20240101_120000_fuzz";

// How deeply arrays and objects nest in `text` (brackets inside strings not
// counted). Copying and comparing JSON values recurses once per level, so the
// target's own comparisons skip very deep values; the engine's calls always run.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}
constexpr std::size_t kCompareDepth = 256;
bool g_compare = true;  // this input nests shallowly enough for the checks' copies

std::optional<json> parse_object(std::string_view text) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// --- statistics -----------------------------------------------------------------

void fuzz_stats(std::string_view text) {
    write_input(STATS_FILE, text);
    const StatsRecord before = _load_stats();
    check(before.is_object(), "_load_stats gave something else than an object");
    if (g_compare) {
        const std::optional<json> stored = parse_object(text);
        check(stored ? before == *stored : before == default_stats(),
              "_load_stats gave neither the stored object nor the defaults");
    }

    stats_inc_encrypt(7);
    const StatsRecord after = _load_stats();
    check(after.is_object(), "the statistics did not read back after an update");
    auto counter = after.find("files_encrypted");
    check(counter != after.end() && counter->is_number_unsigned(),
          "an update left no whole files_encrypted counter");
    auto last = after.find("last_activity");
    check(last != after.end() && last->is_string(), "an update left no last_activity");
    // Every member that was there stays, in its place; the update's members
    // that were missing come last.
    auto it = after.begin();
    for (auto b = before.begin(); b != before.end(); ++b, ++it) {
        check(it != after.end() && it.key() == b.key(), "an update moved or dropped a member");
        if (b.key() != "files_encrypted" && b.key() != "bytes_encrypted" &&
            b.key() != "last_activity")
            check(!g_compare || it.value() == b.value(),
                  "an update changed a member it does not own");
    }
}

// --- cooldown -----------------------------------------------------------------

void fuzz_cooldown(std::string_view text) {
    write_input(BRUTE_STATE_FILE, text);
    brute_reset_memory();
    _load_brute_state();
    const long long count = brute_fail_count();
    const double ts = brute_last_fail_ts();
    const double remaining = brute_remaining();
    check(std::isfinite(ts), "the loaded time of the last failure is not finite");
    check(std::isfinite(remaining) && remaining >= 0.0 && remaining <= _cooldown_for_count(count) &&
              _cooldown_for_count(count) <= COOLDOWN_CAP_SECONDS,
          "brute_remaining is outside 0 .. the wait of the count");

    write_input(BRUTE_STATE_FILE, brute_state_text(count, ts));
    brute_reset_memory();
    _load_brute_state();
    check(brute_fail_count() == count && brute_last_fail_ts() == ts,
          "the state written for the loaded values reads back differently: " +
              brute_state_text(count, ts));
    brute_reset_memory();
}

// --- bindings -----------------------------------------------------------------

void fuzz_bindings(std::string_view text) {
    write_input(KEY_FILE, text);
    const std::vector<std::string> ids = _load_all_usb_ids();
    const std::optional<std::string> first = load_usb_id();
    check(first == (ids.empty() ? std::nullopt : std::optional<std::string>(ids.front())),
          "load_usb_id is not the first bound identifier");

    const std::string unbound = "unbound-" + std::to_string(ids.size());
    bool is_bound = false;
    for (const std::string& id : ids) is_bound |= id == unbound;
    if (!is_bound) {
        check(!remove_usb_binding(unbound), "removing an unbound identifier reported success");
        check(read_all(KEY_FILE) == text, "removing an unbound identifier changed the file");
    }
    if (ids.empty()) return;
    check(remove_usb_binding(ids.front()), "removing the first bound identifier failed");
    std::vector<std::string> expected(ids.begin() + 1, ids.end());
    check(_load_all_usb_ids() == expected, "removing a binding took out something else");
}

// --- reset file -----------------------------------------------------------------

void fuzz_reset(std::string_view text) {
    const fs::path& drive = sandbox().drive;
    write_input(_reset_cfg_path(drive), text);
    const std::optional<ResetConfig> before = load_reset_config(drive);
    check(before.has_value() == parse_object(text).has_value(),
          "load_reset_config disagrees with the file's JSON");
    const bool has = has_reset_password(drive);
    check(has == (before && before->contains("reset_hash")),
          "has_reset_password disagrees with the file");
    const ResetResult allowed = can_reset(drive);
    check(!allowed.message.empty(), "can_reset gave no text");
    check(!allowed.ok || has, "can_reset allows a reset without a reset password");

    const ResetResult reset = do_reset_counters(drive, FUZZ_PASSWORD);
    check(!reset.message.empty(), "do_reset_counters gave no text");
    check(!reset.ok || allowed.ok, "do_reset_counters reset where can_reset refused");
    if (!has) {
        check(!reset.ok && reset.message == "No reset password on this USB.",
              "do_reset_counters without a reset password");
        check(read_all(_reset_cfg_path(drive)) == text,
              "do_reset_counters changed a file without a reset password");
    }
    const std::optional<ResetConfig> after = load_reset_config(drive);
    if (has) {
        check(after.has_value(), "the reset file does not read back after do_reset_counters");
        for (auto it = before->begin(); it != before->end(); ++it) {
            const std::string& k = it.key();
            if (k == "reset_count" || k == "reset_fail_count" || k == "reset_locked") continue;
            check(after->contains(k) && (!g_compare || (*after)[k] == it.value()),
                  "do_reset_counters changed a member other than the counters and the lock");
        }
    }

    create_reset_password(drive, "new reset password");
    const std::optional<ResetConfig> created = load_reset_config(drive);
    check(created.has_value(), "the reset file does not read back after create_reset_password");
    check(created->value("reset_hash", json()) == sha256_hex("new reset password"),
          "create_reset_password did not store the new hash");
    const ResetConfig none = ResetConfig::object();
    const ResetConfig& base = after ? *after : none;
    for (const char* k : {"reset_count", "reset_fail_count", "reset_locked"}) {
        check(created->contains(k), "create_reset_password left out a counter or the lock");
        if (!g_compare) continue;
        const json& got = (*created)[k];
        const bool kept = base.contains(k)                        ? got == base[k]
                          : std::string_view(k) == "reset_locked" ? got == json(false)
                                                                  : got == json(0);
        check(kept, "create_reset_password changed a counter or the lock that existed");
    }
}

// --- backups -----------------------------------------------------------------

bool same(const BackupIndexEntry& a, const BackupIndexEntry& b) {
    return a.id == b.id && a.name == b.name && a.created == b.created &&
           a.file_count == b.file_count && a.total_size == b.total_size && a.pw_hash == b.pw_hash &&
           a.pw_verifier == b.pw_verifier;
}

bool same(const BackupMeta& a, const BackupMeta& b) {
    if (a.id != b.id || a.name != b.name || a.created != b.created ||
        a.file_count != b.file_count || a.total_size != b.total_size ||
        a.files.size() != b.files.size())
        return false;
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        const BackupFileEntry &x = a.files[i], &y = b.files[i];
        if (x.idx != y.idx || x.original_path != y.original_path || x.name != y.name ||
            x.size != y.size)
            return false;
    }
    return true;
}

void fuzz_backup_index(std::string_view text) {
    write_input(BACKUP_INDEX, text);
    const std::vector<BackupIndexEntry> entries = _load_backup_index();
    for (const BackupIndexEntry& e : entries) (void)backup_password_refused(e, FUZZ_PASSWORD);
    _save_backup_index(entries);
    const std::vector<BackupIndexEntry> again = _load_backup_index();
    check(again.size() == entries.size(), "the backup index lost or gained entries on a rewrite");
    for (std::size_t i = 0; i < again.size(); ++i)
        check(same(again[i], entries[i]), "the backup index changed on a rewrite");
}

std::optional<BackupMeta> load_meta_or_damaged(bool* damaged) {
    *damaged = false;
    try {
        return load_backup_meta(kMetaId);
    } catch (const std::runtime_error&) {
        *damaged = true;
    } catch (const std::exception& e) {
        fail(std::string("load_backup_meta let a non-runtime error escape: ") + e.what());
    }
    return std::nullopt;
}

void fuzz_backup_meta(std::string_view text) {
    const fs::path folder = BACKUP_DIR / kMetaId;
    const fs::path meta_path = folder / "meta.json";
    write_input(meta_path, text);

    bool damaged = false;
    const std::optional<BackupMeta> meta = load_meta_or_damaged(&damaged);
    check(meta.has_value() != damaged, "load_backup_meta found no metadata in an existing file");

    const fs::path dest = sandbox().work / "restore";
    const RestoreResult restored =
        restore_backup(kMetaId, std::string(FUZZ_PASSWORD), dest.string());
    std::error_code ec;
    check(!fs::exists(dest, ec) || fs::is_empty(dest, ec), "a restore without blobs wrote files");
    check(restored.paths.empty(), "a restore without blobs reported written files");
    const BackupResult chpw = change_backup_password(kMetaId, std::string(FUZZ_PASSWORD), "new");
    check(!chpw.ok, "a password change without blobs succeeded");
    if (meta) {
        std::string want = "0 file(s) restored.";
        if (!meta->files.empty()) want += "  " + std::to_string(meta->files.size()) + " error(s).";
        check(restored.ok && restored.message == want, "a restore without blobs reported \"" +
                                                           restored.message + "\", expected \"" +
                                                           want + "\"");
        check(chpw.message == "No files found in backup to verify.",
              "a password change without blobs reported: " + chpw.message);

        // Written back in the store's own form, it reads as the same metadata.
        write_input(meta_path, to_json(*meta).dump(2));
        const std::optional<BackupMeta> again = load_meta_or_damaged(&damaged);
        check(again && same(*again, *meta), "metadata written back reads differently");
    } else {
        check(!restored.ok, "a restore with damaged metadata succeeded");
    }

    const bool object = parse_object(text).has_value();
    write_input(meta_path, text);
    const BackupResult renamed = rename_backup(kMetaId, "renamed");
    check(renamed.ok == object,
          "rename_backup succeeded on metadata that is not an object, "
          "or failed on one that is");
    if (meta) {
        const std::optional<BackupMeta> after = load_meta_or_damaged(&damaged);
        check(after && after->name == "renamed", "rename_backup did not rename");
        BackupMeta want = *meta;
        want.name = "renamed";
        check(same(*after, want), "rename_backup changed more than the name");
    }
}

void fuzz_backup_name(std::string_view text) {
    const std::string id = _sanitize_backup_id(text);
    check(is_safe_backup_id(id), "a backup id made from a name is not a safe folder name");
    check(detail::is_valid_utf8(id), "a backup id is not UTF-8");
    check(utf8_char_count(id) <= BACKUP_ID_MAX_CHARS, "a backup id is too long");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)sandbox();
    fs::create_directories(BACKUP_DIR / kMetaId);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)sandbox();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    g_compare = nesting_depth(text) <= kCompareDepth;
    std::error_code ec;
    fs::remove(AUDIT_LOG_FILE, ec);  // restores append a line each time
    fuzz_stats(text);
    fuzz_cooldown(text);
    fuzz_bindings(text);
    fuzz_reset(text);
    fuzz_backup_index(text);
    fuzz_backup_meta(text);
    fuzz_backup_name(text);
    return 0;
}
