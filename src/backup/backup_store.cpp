#include "backup/backup_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "backup/backup_blob.h"
#include "backup/backup_id.h"
#include "backup/backup_walk.h"
#include "core/audit_log.h"
#include "core/digest.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/local_time.h"
#include "core/paths.h"
#include "core/state_json.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace kaldren {

namespace {

constexpr const char* kMetaName = "meta.json";
constexpr const char* kFilesDir = "files";
constexpr const char* kMetaDamaged = "The backup's metadata (meta.json) is damaged.";
constexpr unsigned kMaxIdVariants = 10000;

// --- JSON ------------------------------------------------------------------

std::string dump(const json& j) {
    // Two-space indentation, characters outside ASCII written as they are.
    return j.dump(2, ' ', false, json::error_handler_t::strict);
}

std::string string_member(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::uint64_t count_member(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

BackupIndexEntry index_entry_from_json(const json& j) {
    BackupIndexEntry e;
    e.id = string_member(j, "id");
    e.name = string_member(j, "name");
    e.created = string_member(j, "created");
    e.file_count = count_member(j, "file_count");
    e.total_size = count_member(j, "total_size");
    if (auto it = j.find("pw_hash"); it != j.end() && it->is_string())
        e.pw_hash = it->get<std::string>();
    if (auto it = j.find("pw_verifier"); it != j.end())
        e.pw_verifier = backup_pw_verifier_from_json(*it);
    return e;
}

BackupMeta meta_from_json(const json& j) {
    if (!j.is_object()) throw std::runtime_error(kMetaDamaged);
    BackupMeta meta;
    meta.id = string_member(j, "id");
    if (auto it = j.find("name"); it != j.end() && it->is_string())
        meta.name = it->get<std::string>();
    meta.created = string_member(j, "created");
    meta.file_count = count_member(j, "file_count");
    meta.total_size = count_member(j, "total_size");
    auto files = j.find("files");
    if (files == j.end() || !files->is_array()) throw std::runtime_error(kMetaDamaged);
    for (const json& f : *files) {
        if (!f.is_object()) throw std::runtime_error(kMetaDamaged);
        auto idx = f.find("idx");
        auto path = f.find("original_path");
        auto name = f.find("name");
        if (idx == f.end() || !idx->is_number_unsigned() || path == f.end() || !path->is_string() ||
            name == f.end() || !name->is_string())
            throw std::runtime_error(kMetaDamaged);
        meta.files.push_back(BackupFileEntry{idx->get<std::uint64_t>(), path->get<std::string>(),
                                             name->get<std::string>(), count_member(f, "size")});
    }
    return meta;
}

// --- places ------------------------------------------------------------------

fs::path backup_folder(const std::string& id) {
    return BACKUP_DIR / id;
}

fs::path blob_path(const fs::path& folder, std::uint64_t idx) {
    return folder / kFilesDir / (std::to_string(idx) + ".kalbak");
}

// Like a plain existence test: anything that cannot be examined counts as absent.
bool path_exists(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

std::optional<UniqueFd> open_existing(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return UniqueFd(fd);
    if (errno == ENOENT) return std::nullopt;
    throw_errno(p);
}

// --- keys --------------------------------------------------------------------

// Keys of a run of blobs under one password, derived two at a time (the pair
// costs about as much as one key where the hardware allows) and only as they
// are needed, so a wrong password is found after the first pair, not after
// every blob. A schedule may also make the password's verifier for the
// index: its key rides along with a blob key that would otherwise be derived
// alone, so it costs nothing extra whenever the number of keys is odd.
class KeySchedule {
  public:
    using SaltSource = std::function<std::optional<BlobSalt>(std::size_t)>;

    KeySchedule(std::string_view password, std::size_t count, SaltSource salt_of)
        : password_(password), salt_of_(std::move(salt_of)), salts_(count), keys_(count) {}

    // The salt of item k, or nothing when the item has none (a blob too
    // short to open).
    const std::optional<BlobSalt>& salt(std::size_t k) {
        if (!salts_[k]) salts_[k].emplace(salt_of_(k));
        return *salts_[k];
    }

    // The key of item k, or null when it has no salt.
    const Key32* key(std::size_t k) {
        if (keys_[k]) return keys_[k].get();
        if (!salt(k)) return nullptr;
        keys_[k] = std::make_unique<Key32>();
        const std::size_t end = std::min(keys_.size(), k + 4);
        for (std::size_t j = k + 1; j < end; ++j) {
            if (keys_[j] || !salt(j)) continue;
            keys_[j] = std::make_unique<Key32>();
            derive_backup_key_pair(password_, *salt(k), password_, *salt(j), *keys_[k], *keys_[j]);
            return keys_[k].get();
        }
        if (verifier_salt_ && !verifier_key_) {
            verifier_key_ = std::make_unique<Key32>();
            derive_backup_key_pair(password_, *salt(k), password_, *verifier_salt_, *keys_[k],
                                   *verifier_key_);
            return keys_[k].get();
        }
        *keys_[k] = _derive_backup_key(password_, *salt(k));
        return keys_[k].get();
    }

    // Asks for the verifier; call before the first key().
    void want_verifier() { verifier_salt_ = new_blob_salt(); }
    // The verifier, its key derived now unless it rode along already.
    BackupPwVerifier verifier() {
        if (!verifier_salt_) want_verifier();
        if (!verifier_key_)
            verifier_key_ = std::make_unique<Key32>(_derive_backup_key(password_, *verifier_salt_));
        return backup_pw_verifier_from_key(*verifier_salt_, *verifier_key_);
    }

  private:
    std::string_view password_;
    SaltSource salt_of_;
    std::vector<std::optional<std::optional<BlobSalt>>> salts_;
    std::vector<std::unique_ptr<Key32>> keys_;  // Key32 wipes itself
    std::optional<BlobSalt> verifier_salt_;
    std::unique_ptr<Key32> verifier_key_;
};

std::optional<BlobSalt> salt_of_blob(const fs::path& blob) {
    std::optional<UniqueFd> fd = open_existing(blob);
    if (!fd) return std::nullopt;
    return read_blob_salt(fd->get(), blob);
}

// --- creating ----------------------------------------------------------------

// Makes the backup's folder under a fresh id. Two backups of one name started
// in the same second get "-2", "-3", ... so neither ever lands in the other's
// folder; mkdir is the arbiter, so this holds across threads and processes.
std::string claim_backup_folder(std::time_t started, std::string_view name) {
    std::unordered_set<std::string> listed;
    for (const BackupIndexEntry& e : _load_backup_index()) listed.insert(e.id);
    const std::string base = backup_id_at(started, name);
    for (unsigned n = 1; n <= kMaxIdVariants; ++n) {
        std::string id = backup_id_variant(base, n);
        if (listed.contains(id)) continue;
        const fs::path folder = backup_folder(id);
        if (::mkdir(folder.c_str(), 0700) == 0) return id;
        if (errno != EEXIST) throw_errno(folder);
    }
    throw std::runtime_error("No free backup id for this name; try again in a second.");
}

struct PendingFile {
    std::uint64_t idx;
    fs::path path;
};

// The given paths as files to store: a file keeps its position as its
// number; a folder's files follow all given paths, numbered from there on.
std::vector<PendingFile> expand_paths(const std::vector<std::string>& file_paths) {
    std::vector<PendingFile> pending;
    std::uint64_t next = file_paths.size();
    for (std::size_t i = 0; i < file_paths.size(); ++i) {
        const fs::path p(file_paths[i]);
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (ec || !fs::exists(st)) continue;
        if (fs::is_directory(st)) {
            for (fs::path& f : collect_folder_files(p)) pending.push_back({next++, std::move(f)});
        } else {
            pending.push_back({i, p});
        }
    }
    return pending;
}

void require_utf8(const std::string& text) {
    if (!detail::is_valid_utf8(text))
        throw std::runtime_error("File name is not valid UTF-8: '" + detail::to_valid_utf8(text) +
                                 "'");
}

// Encrypts one file into its blob. Returns its entry, or nothing when the
// file is gone or is not a regular file (a FIFO or device is not data to keep).
std::optional<BackupFileEntry> store_file(const PendingFile& item, const fs::path& folder,
                                          const Key32& key, const BlobSalt& salt) {
    std::error_code ec;
    fs::path absolute = fs::absolute(item.path, ec);
    if (ec) throw_system_error(ec.value(), item.path);
    const fs::path resolved = fs::canonical(absolute, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
        throw_system_error(ec.value(), item.path);
    }
    // O_NONBLOCK so that opening a FIFO never waits for a writer.
    const int raw = ::open(item.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw_errno(item.path);
    }
    UniqueFd in(raw);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) throw_errno(item.path);
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    BackupFileEntry entry;
    entry.idx = item.idx;
    entry.original_path = resolved.string();
    entry.name = item.path.filename().string();
    require_utf8(entry.original_path);
    require_utf8(entry.name);

    const fs::path target = blob_path(folder, item.idx);
    TempFile tmp(target, 0600);
    entry.size = encrypt_fd_to_blob(in.get(), item.path, tmp.fd(), tmp.path(), key, salt);
    tmp.commit();
    return entry;
}

// --- restoring ---------------------------------------------------------------

// Where an entry goes, or nothing when its stored name or path could lead
// somewhere else than intended (a name with a folder part, a relative path).
std::optional<fs::path> restore_target(const BackupFileEntry& entry,
                                       const std::optional<fs::path>& dest) {
    if (dest) {
        const std::string& n = entry.name;
        if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos ||
            n.find('\0') != std::string::npos)
            return std::nullopt;
        return *dest / n;
    }
    const fs::path p(entry.original_path);
    if (!p.is_absolute() || entry.original_path.find('\0') != std::string::npos)
        return std::nullopt;
    return p;
}

void write_restored(const fs::path& target, int blob_fd, const fs::path& blob, const Key32& key) {
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) throw_system_error(ec.value(), target.parent_path());
    }
    TempFile tmp(target);
    // A replaced file keeps its permission bits.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(tmp.fd(), st.st_mode & 07777);
    std::uint64_t offset = 0;
    const bool ok = stream_blob(blob_fd, blob, key, [&](std::span<const std::uint8_t> chunk) {
        pwrite_all(tmp.fd(), chunk.data(), chunk.size(), offset, tmp.path());
        offset += chunk.size();
    });
    // The blob authenticated a moment ago; failing now means it changed meanwhile.
    if (!ok) throw OperationError("Wrong backup password.");
    tmp.commit();
}

}  // namespace

// --- hashes and index ----------------------------------------------------------

std::string _backup_pw_hash(std::string_view password) {
    return sha256_hex(password);
}

bool backup_pw_hash_matches(std::string_view stored_hash, std::string_view password) {
    return constant_time_equal(stored_hash, _backup_pw_hash(password));
}

bool backup_password_refused(const BackupIndexEntry& entry, std::string_view password) {
    if (entry.pw_verifier) return !backup_pw_verifier_matches(*entry.pw_verifier, password);
    return entry.pw_hash && !entry.pw_hash->empty() &&
           !backup_pw_hash_matches(*entry.pw_hash, password);
}

bool backup_password_check_is_slow(const BackupIndexEntry& entry) {
    return entry.pw_verifier.has_value();
}

json to_json(const BackupIndexEntry& e) {
    json j = json::object();
    j["id"] = e.id;
    j["name"] = e.name;
    j["created"] = e.created;
    j["file_count"] = e.file_count;
    j["total_size"] = e.total_size;
    if (e.pw_hash) j["pw_hash"] = *e.pw_hash;
    if (e.pw_verifier) j["pw_verifier"] = to_json(*e.pw_verifier);
    return j;
}

json to_json(const BackupMeta& m) {
    json j = json::object();
    j["id"] = m.id;
    if (m.name) j["name"] = *m.name;
    j["created"] = m.created;
    j["file_count"] = m.file_count;
    j["total_size"] = m.total_size;
    json files = json::array();
    for (const BackupFileEntry& f : m.files) {
        json fj = json::object();
        fj["idx"] = f.idx;
        fj["original_path"] = f.original_path;
        fj["name"] = f.name;
        fj["size"] = f.size;
        files.push_back(std::move(fj));
    }
    j["files"] = std::move(files);
    return j;
}

std::vector<BackupIndexEntry> _load_backup_index() {
    std::vector<BackupIndexEntry> entries;
    try {
        const json j = parse_state_json<json>(read_text_file(BACKUP_INDEX), false);
        if (j.is_discarded() || !j.is_array()) return entries;
        for (const json& e : j)
            if (e.is_object()) entries.push_back(index_entry_from_json(e));
    } catch (const std::exception&) {
        entries.clear();
    }
    return entries;
}

void _save_backup_index(const std::vector<BackupIndexEntry>& entries) {
    try {
        json j = json::array();
        for (const BackupIndexEntry& e : entries) j.push_back(to_json(e));
        _ensure_dirs();
        write_file_atomic(BACKUP_INDEX, dump(j));
    } catch (const std::exception&) {
        // The index is a convenience list; the backups themselves are intact.
    }
}

std::optional<BackupMeta> load_backup_meta(const std::string& backup_id) {
    if (!is_safe_backup_id(backup_id)) return std::nullopt;
    const fs::path meta_path = backup_folder(backup_id) / kMetaName;
    if (!path_exists(meta_path)) return std::nullopt;
    const json j = parse_state_json<json>(read_text_file(meta_path), false);
    if (j.is_discarded()) throw std::runtime_error(kMetaDamaged);
    return meta_from_json(j);
}

// --- operations ----------------------------------------------------------------

BackupResult create_backup(const std::vector<std::string>& file_paths, const std::string& name,
                           std::string_view password) {
    // Nothing of a failed backup stays behind: the folder was made by this
    // call under an id no one else could take, so all of it can go.
    struct RemoveUnlessKept {
        fs::path folder;
        bool keep = false;
        ~RemoveUnlessKept() {
            if (keep || folder.empty()) return;
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } cleanup;
    try {
        const std::time_t started = std::time(nullptr);
        _ensure_dirs();
        const std::string id = claim_backup_folder(started, name);
        const fs::path folder = backup_folder(id);
        cleanup.folder = folder;
        if (::mkdir((folder / kFilesDir).c_str(), 0700) != 0) throw_errno(folder / kFilesDir);

        const std::vector<PendingFile> pending = expand_paths(file_paths);
        KeySchedule keys(password, pending.size(),
                         [](std::size_t) { return std::optional<BlobSalt>(new_blob_salt()); });
        keys.want_verifier();

        BackupMeta meta;
        meta.id = id;
        meta.name = detail::to_valid_utf8(name);
        for (std::size_t k = 0; k < pending.size(); ++k) {
            const Key32* key = keys.key(k);
            std::optional<BackupFileEntry> entry =
                store_file(pending[k], folder, *key, *keys.salt(k));
            if (!entry) continue;
            meta.total_size += entry->size;
            meta.files.push_back(std::move(*entry));
        }
        meta.file_count = meta.files.size();
        meta.created = local_iso_now();
        write_file_atomic(folder / kMetaName, dump(to_json(meta)));

        std::vector<BackupIndexEntry> index = _load_backup_index();
        index.push_back(BackupIndexEntry{id, *meta.name, meta.created, meta.file_count,
                                         meta.total_size, std::nullopt, keys.verifier()});
        _save_backup_index(index);
        cleanup.keep = true;

        const std::string n = std::to_string(meta.file_count);
        audit_log("BACKUP_CREATE", name, "OK", {}, n + " files");
        return {true, "Backup «" + name + "» created — " + n + " file(s)."};
    } catch (const std::exception& e) {
        return {false, std::string("Backup failed: ") + e.what()};
    } catch (...) {
        return {false, "Backup failed: unknown error"};
    }
}

RestoreResult restore_backup(const std::string& backup_id, std::string_view password,
                             std::optional<std::string> dest_dir) {
    try {
        const std::optional<BackupMeta> meta = load_backup_meta(backup_id);
        if (!meta) return {false, "Backup not found or corrupted.", {}};
        const fs::path folder = backup_folder(backup_id);
        std::optional<fs::path> dest;
        if (dest_dir && !dest_dir->empty()) dest = fs::path(*dest_dir);

        KeySchedule keys(password, meta->files.size(), [&](std::size_t k) {
            return salt_of_blob(blob_path(folder, meta->files[k].idx));
        });
        std::vector<std::string> written;
        std::size_t errors = 0;
        for (std::size_t k = 0; k < meta->files.size(); ++k) {
            const BackupFileEntry& entry = meta->files[k];
            const fs::path blob = blob_path(folder, entry.idx);
            std::optional<UniqueFd> fd = open_existing(blob);
            if (!fd) {
                ++errors;
                continue;
            }
            // Authenticate the whole blob before anything is created or
            // replaced, so a wrong password leaves the disk as it was.
            const Key32* key = keys.key(k);
            if (!key || !stream_blob(fd->get(), blob, *key))
                return {false, "Wrong backup password.", {}};
            const std::optional<fs::path> target = restore_target(entry, dest);
            if (!target) {
                ++errors;
                continue;
            }
            try {
                write_restored(*target, fd->get(), blob, *key);
            } catch (const OperationError& e) {
                return {false, e.what(), {}};
            }
            written.push_back(target->string());
        }

        const std::string n = std::to_string(written.size());
        std::string message = n + " file(s) restored.";
        if (errors > 0) message += "  " + std::to_string(errors) + " error(s).";
        audit_log("BACKUP_RESTORE", meta->name.value_or(backup_id), "OK", {}, n + " restored");
        return {true, message, std::move(written)};
    } catch (const std::exception& e) {
        return {false, std::string("Restore failed: ") + e.what(), {}};
    } catch (...) {
        return {false, "Restore failed: unknown error", {}};
    }
}

BackupResult delete_backup(const std::string& backup_id) {
    try {
        if (is_safe_backup_id(backup_id)) {
            const fs::path folder = backup_folder(backup_id);
            std::error_code ec;
            const fs::file_status st = fs::symlink_status(folder, ec);
            if (!ec && fs::exists(st)) {
                fs::remove_all(folder, ec);
                if (ec) throw_system_error(ec.value(), folder);
            }
        }
        std::vector<BackupIndexEntry> index = _load_backup_index();
        std::erase_if(index, [&](const BackupIndexEntry& e) { return e.id == backup_id; });
        _save_backup_index(index);
        audit_log("BACKUP_DELETE", backup_id, "OK");
        return {true, "Backup deleted."};
    } catch (const std::exception& e) {
        return {false, std::string("Delete failed: ") + e.what()};
    } catch (...) {
        return {false, "Delete failed: unknown error"};
    }
}

BackupResult rename_backup(const std::string& backup_id, const std::string& new_name) {
    try {
        const std::string name = detail::to_valid_utf8(new_name);
        if (is_safe_backup_id(backup_id)) {
            const fs::path meta_path = backup_folder(backup_id) / kMetaName;
            if (path_exists(meta_path)) {
                // Edited as JSON so that every other member stays as it was.
                json j = parse_state_json<json>(read_text_file(meta_path), false);
                if (j.is_discarded() || !j.is_object()) throw std::runtime_error(kMetaDamaged);
                j["name"] = name;
                write_file_atomic(meta_path, dump(j));
            }
        }
        std::vector<BackupIndexEntry> index = _load_backup_index();
        for (BackupIndexEntry& e : index)
            if (e.id == backup_id) e.name = name;
        _save_backup_index(index);
        return {true, "Renamed to «" + new_name + "»."};
    } catch (const std::exception& e) {
        return {false, std::string("Rename failed: ") + e.what()};
    } catch (...) {
        return {false, "Rename failed: unknown error"};
    }
}

BackupResult change_backup_password(const std::string& backup_id, std::string_view old_pw,
                                    std::string_view new_pw) {
    try {
        const std::optional<BackupMeta> meta = load_backup_meta(backup_id);
        if (!meta) return {false, "Backup not found."};
        const fs::path folder = backup_folder(backup_id);

        // The blobs that exist, each once, in meta order.
        std::vector<std::uint64_t> blobs;
        std::unordered_set<std::uint64_t> seen;
        for (const BackupFileEntry& f : meta->files)
            if (path_exists(blob_path(folder, f.idx)) && seen.insert(f.idx).second)
                blobs.push_back(f.idx);
        if (blobs.empty()) return {false, "No files found in backup to verify."};

        // First every blob must open under the current password: the first
        // one decides "wrong password", a later one that fails is damage.
        // Nothing is rewritten before all of them are known to open.
        KeySchedule old_keys(old_pw, blobs.size(), [&](std::size_t k) {
            return salt_of_blob(blob_path(folder, blobs[k]));
        });
        for (std::size_t k = 0; k < blobs.size(); ++k) {
            const fs::path blob = blob_path(folder, blobs[k]);
            std::optional<UniqueFd> fd = open_existing(blob);
            if (!fd) throw_system_error(ENOENT, blob);
            const Key32* key = old_keys.key(k);
            if (!key || !stream_blob(fd->get(), blob, *key)) {
                if (k == 0) return {false, "Wrong current password."};
                throw std::runtime_error("The stored file " + blob.filename().string() +
                                         " cannot be decrypted (damaged); nothing was changed.");
            }
        }

        // Then each blob is re-encrypted into a temporary file beside it and
        // renamed over it, so each is at every moment whole under one password.
        KeySchedule new_keys(new_pw, blobs.size(),
                             [](std::size_t) { return std::optional<BlobSalt>(new_blob_salt()); });
        new_keys.want_verifier();
        for (std::size_t k = 0; k < blobs.size(); ++k) {
            const fs::path blob = blob_path(folder, blobs[k]);
            std::optional<UniqueFd> fd = open_existing(blob);
            if (!fd) throw_system_error(ENOENT, blob);
            const Key32* new_key = new_keys.key(k);
            TempFile tmp(blob, 0600);
            BlobWriter writer(tmp.fd(), tmp.path(), *new_key, *new_keys.salt(k));
            SecretBytes chunk;
            chunk.vec().reserve(BLOB_CHUNK);  // never reallocated, so no copy escapes the wipe
            const bool ok = stream_blob(fd->get(), blob, *old_keys.key(k),
                                        [&](std::span<const std::uint8_t> plain) {
                                            chunk.vec().assign(plain.begin(), plain.end());
                                            writer.feed(chunk.vec());
                                        });
            if (!ok)
                throw std::runtime_error("The stored file " + blob.filename().string() +
                                         " changed during the password change.");
            writer.finish();
            tmp.commit();
        }

        // The old unsalted hash, where an older entry had one, goes with
        // the old password.
        std::vector<BackupIndexEntry> index = _load_backup_index();
        const BackupPwVerifier verifier = new_keys.verifier();
        for (BackupIndexEntry& e : index) {
            if (e.id != backup_id) continue;
            e.pw_hash.reset();
            e.pw_verifier = verifier;
        }
        _save_backup_index(index);
        audit_log("BACKUP_CHPW", backup_id, "OK");
        return {true, "Password changed successfully."};
    } catch (const std::exception& e) {
        return {false, std::string("Password change failed: ") + e.what()};
    } catch (...) {
        return {false, "Password change failed: unknown error"};
    }
}

}  // namespace kaldren
