#pragma once
// Password-protected copies of plaintext files, independent of the USB drive.
// Layout under BACKUP_DIR: "index.json" (the list the windows show) and one
// folder per backup, named by its id, with "meta.json" and "files/{i}.kalbak"
// (one blob per stored file, see backup_blob.h). Every public operation
// returns a result and never throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/backup_verifier.h"

namespace kaldren {

struct BackupResult {
    bool ok = false;
    std::string message;
};

struct RestoreResult {
    bool ok = false;
    std::string message;
    std::vector<std::string> paths;  // every file written, in order
};

// One element of "index.json" ("id", "name", "created", "file_count",
// "total_size", then "pw_hash" and "pw_verifier" where present, in that
// order). Backups made now carry a "pw_verifier" (see backup_verifier.h) and
// no "pw_hash"; older entries keep their unsalted "pw_hash" until their
// password is changed.
struct BackupIndexEntry {
    std::string id;
    std::string name;     // as the user typed it
    std::string created;  // local YYYY-MM-DDTHH:MM:SS when the backup was completed
    std::uint64_t file_count = 0;
    std::uint64_t total_size = 0;        // plaintext bytes
    std::optional<std::string> pw_hash;  // older entries only: SHA-256 of the password
    std::optional<BackupPwVerifier> pw_verifier;
};

// One stored file in "meta.json".
struct BackupFileEntry {
    std::uint64_t idx = 0;  // names the blob "{idx}.kalbak"
    std::string original_path;
    std::string name;
    std::uint64_t size = 0;
};

// "meta.json": "id", "name", "created", "file_count", "total_size", "files".
struct BackupMeta {
    std::string id;
    std::optional<std::string> name;
    std::string created;
    std::uint64_t file_count = 0;
    std::uint64_t total_size = 0;
    std::vector<BackupFileEntry> files;  // in the order they were stored
};

// Stores each existing path under `password`. A folder is taken in whole:
// each file below it (top-down, links to folders not entered) becomes an
// entry numbered after the given paths, so a given file's number is its
// position in `file_paths`. Paths that do not exist are skipped and their
// numbers stay unused. A failure removes everything this call wrote.
BackupResult create_backup(const std::vector<std::string>& file_paths, const std::string& name,
                           std::string_view password);

// Writes each stored file to `dest_dir`/{name} or, without a destination
// (absent or empty), back to its original path; missing folders are created
// and existing files replaced. A file is written only after its blob has
// authenticated, through a temporary file renamed into place.
RestoreResult restore_backup(const std::string& backup_id, std::string_view password,
                             std::optional<std::string> dest_dir = std::nullopt);

BackupResult delete_backup(const std::string& backup_id);
BackupResult rename_backup(const std::string& backup_id, const std::string& new_name);

// Every blob is first authenticated under `old_pw`; only when all open is any
// of them re-encrypted, each into a temporary file renamed over it, and the
// index's check value changes after the last one (a new "pw_verifier"; an
// old "pw_hash" is dropped). An interruption part-way leaves each blob
// readable under exactly one of the two passwords.
BackupResult change_backup_password(const std::string& backup_id, std::string_view old_pw,
                                    std::string_view new_pw);

// Lowercase hexadecimal SHA-256 of the password's UTF-8 bytes: the "pw_hash"
// of older index entries, still checked, never written for a new backup.
std::string _backup_pw_hash(std::string_view password);
// Constant-time comparison of a stored "pw_hash" with the password's hash.
bool backup_pw_hash_matches(std::string_view stored_hash, std::string_view password);
// The windows' check: true when `entry` holds a "pw_verifier" that `password`
// does not derive, or (older entries without one) a non-empty "pw_hash" that
// is not the hash of `password`. Entries with neither are never refused here.
// With a verifier the check costs one key derivation: run it off the
// interface thread where the window must keep painting.
bool backup_password_refused(const BackupIndexEntry& entry, std::string_view password);
// Whether backup_password_refused costs a key derivation for this entry.
bool backup_password_check_is_slow(const BackupIndexEntry& entry);

// The index; a missing, unreadable or malformed file reads as empty, and
// elements that are not objects are left out.
std::vector<BackupIndexEntry> _load_backup_index();
// Rewrites the index atomically (two-space indentation, UTF-8 as is) after
// _ensure_dirs; a failure is swallowed and the old index stays.
void _save_backup_index(const std::vector<BackupIndexEntry>& entries);

// A backup's metadata, or nothing when the id is unsafe or its "meta.json" is
// missing. Throws when the file exists but cannot be read or is malformed.
std::optional<BackupMeta> load_backup_meta(const std::string& backup_id);

// JSON forms, members in file order.
nlohmann::ordered_json to_json(const BackupIndexEntry& entry);
nlohmann::ordered_json to_json(const BackupMeta& meta);

}  // namespace kaldren
