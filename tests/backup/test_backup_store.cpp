/*
 * Drives the backup store through create, restore, rename, delete and password change, and
 * inspects what it leaves on disk: per-backup folders under BACKUP_DIR with meta.json and numbered
 * .kalbak blobs, the shared BACKUP_INDEX array, and audit-log lines. The fixture's create helper
 * checks the call succeeded and that the index grew by one entry, then returns that entry's id;
 * folder, blob, meta and audit read those results back. Blobs and the password verifier are also
 * checked with OpenSSL alone. The tmpfs tests fill a small drive to show that a failed write
 * leaves earlier files whole.
 */
#include <openssl/evp.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backup/backup_blob.h"
#include "backup/backup_id.h"
#include "backup/backup_store.h"
#include "core/audit_log.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "support/hex.h"
#include "support/independent_digest.h"
#include "support/mounts.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

using kaldren::test::independent_sha256_hex;

namespace {

// A missing file yields an empty string, because the failed stream gives no characters.
std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Creates parent folders first, so a test can write a nested path in one call.
void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Works because ordered_json keeps members in insertion order, so the tests can check the order in
// which the store wrote them.
std::vector<std::string> keys_of(const json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

class BackupStore : public test::TempHome {
  protected:
    // Creates a backup and returns its id (the only new index entry).
    std::string create(const std::vector<std::string>& paths, const std::string& name,
                       const std::string& pw, std::string* message = nullptr) {
        // The size taken before the call lets the helper see exactly one new entry, which it takes
        // to be the last one.
        const std::size_t before = _load_backup_index().size();
        const BackupResult r = create_backup(paths, name, pw);
        EXPECT_TRUE(r.ok) << r.message;
        if (message) *message = r.message;
        const std::vector<BackupIndexEntry> index = _load_backup_index();
        if (index.size() != before + 1) {
            ADD_FAILURE() << "index did not grow";
            // An empty id makes later folder and blob lookups miss rather than crash.
            return "";
        }
        return index.back().id;
    }
    fs::path folder(const std::string& id) const { return BACKUP_DIR / id; }
    fs::path blob(const std::string& id, int i) const {
        // A blob's number is its item's position among the created items, so skipped or expanded
        // items leave gaps.
        return BACKUP_DIR / id / "files" / (std::to_string(i) + ".kalbak");
    }
    json meta(const std::string& id) const {
        return json::parse(read_text(folder(id) / "meta.json"));
    }
    std::vector<AuditEntry> audit(const std::string& operation) const {
        std::vector<AuditEntry> out;
        // Keeps only the lines for one operation, in log order.
        for (const AuditEntry& e : load_audit_log())
            if (e.operation == operation) out.push_back(e);
        return out;
    }

    // Source files live here, apart from the home that holds the backups.
    test::TempDir work_;
};

}  // namespace

TEST_F(BackupStore, GapInNumberingAndTheFilesAsWritten) {
    write_text(work_ / "a.txt", "alpha");
    write_text(work_ / "c.txt", "gamma!");
    std::string message;
    // gone.txt does not exist: it is skipped, but its number 1 is used up, so c.txt becomes blob
    // 2.
    const std::string id = create(
        {(work_ / "a.txt").string(), (work_ / "gone.txt").string(), (work_ / "c.txt").string()},
        "Tax papers", "pw1", &message);
    EXPECT_EQ(message, "Backup «Tax papers» created — 2 file(s).");
    EXPECT_TRUE(id.ends_with("_Tax_papers")) << id;

    EXPECT_TRUE(fs::exists(blob(id, 0)));
    EXPECT_FALSE(fs::exists(blob(id, 1)));
    EXPECT_TRUE(fs::exists(blob(id, 2)));
    // "alpha" is 5 bytes, so its blob is 44 + 5.
    EXPECT_EQ(fs::file_size(blob(id, 0)), 44u + 5);

    const json m = meta(id);
    EXPECT_EQ(keys_of(m), (std::vector<std::string>{"id", "name", "created", "file_count",
                                                    "total_size", "files"}));
    EXPECT_EQ(m["id"], id);
    EXPECT_EQ(m["file_count"], 2);
    // total_size is 5 + 6 = 11 bytes.
    EXPECT_EQ(m["total_size"], 11);
    ASSERT_EQ(m["files"].size(), 2u);
    EXPECT_EQ(keys_of(m["files"][0]),
              (std::vector<std::string>{"idx", "original_path", "name", "size"}));
    EXPECT_EQ(m["files"][0]["idx"], 0);
    EXPECT_EQ(m["files"][1]["idx"], 2);
    EXPECT_EQ(m["files"][1]["name"], "c.txt");
    // The stored original path is canonical, not as the caller spelled it.
    EXPECT_EQ(m["files"][1]["original_path"], fs::canonical(work_ / "c.txt").string());
    EXPECT_EQ(m["files"][1]["size"], 6);
    // Two-space indentation.
    EXPECT_TRUE(read_text(folder(id) / "meta.json").starts_with("{\n  \"id\": \""));

    const json index = json::parse(read_text(BACKUP_INDEX));
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(keys_of(index[0]), (std::vector<std::string>{"id", "name", "created", "file_count",
                                                           "total_size", "pw_verifier"}));
    EXPECT_EQ(index[0]["name"], "Tax papers");
    EXPECT_EQ(index[0]["created"], m["created"]);
    // No unsalted hash: a salted verifier derived like a blob key, checked here
    // with OpenSSL alone.
    const json& v = index[0]["pw_verifier"];
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"salt", "hash"}));
    const std::string salt_hex = v["salt"], hash_hex = v["hash"];
    ASSERT_EQ(salt_hex.size(), 32u);
    ASSERT_EQ(hash_hex.size(), 64u);
    const std::vector<std::uint8_t> salt = test::unhex(salt_hex);
    std::vector<std::uint8_t> key(32);
    // Key derived with the password's 3 bytes, the verifier's own 16-byte salt, 1,000,000 rounds
    // and SHA-256, then compared with the stored hash.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("pw1", 3, salt.data(), 16, 1'000'000, EVP_sha256(), 32, key.data()),
              1);
    EXPECT_EQ(test::unhex(hash_hex), key);
    // Its salt is its own, not a blob's.
    for (int i : {0, 2}) {
        const std::vector<std::uint8_t> b = test::read_bytes(blob(id, i));
        // Each blob's salt differs from the verifier's salt.
        EXPECT_NE(std::vector<std::uint8_t>(b.begin(), b.begin() + 16), salt);
    }
    // The index is an array written with two-space indentation.
    EXPECT_TRUE(read_text(BACKUP_INDEX).starts_with("[\n  {\n    \"id\": "));

    const std::vector<AuditEntry> lines = audit("BACKUP_CREATE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].target, "Tax papers");
    EXPECT_EQ(lines[0].result, "OK");
    // An em dash marks that no USB drive is involved.
    EXPECT_EQ(lines[0].usb, "\u2014");
    EXPECT_EQ(lines[0].extra, "2 files");
    EXPECT_TRUE(lines[0].valid);
}

TEST_F(BackupStore, BlobsOpenWithAnIndependentPbkdf2AndAesGcm) {
    const std::vector<std::uint8_t> data = test::random_data(3000, 4);
    test::write_bytes(work_ / "bin", data);
    const std::string id = create({(work_ / "bin").string()}, "x", "secret");
    const std::vector<std::uint8_t> b = test::read_bytes(blob(id, 0));
    ASSERT_EQ(b.size(), 44u + data.size());

    unsigned char key[32];
    // "secret" is 6 bytes, and the key comes from the blob's first 16 bytes as salt.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("secret", 6, b.data(), 16, 1'000'000, EVP_sha256(), 32, key), 1);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<std::uint8_t> out(data.size() + 16);
    int len = 0, fin = 0;
    // OpenSSL's default GCM IV length is 12, so the 12-byte nonce at offset 16 needs no IV-length
    // call here.
    ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, b.data() + 16), 1);
    ASSERT_EQ(
        EVP_DecryptUpdate(ctx, out.data(), &len, b.data() + 44, static_cast<int>(data.size())), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                  const_cast<std::uint8_t*>(b.data() + 28)),
              1);
    EXPECT_EQ(EVP_DecryptFinal_ex(ctx, out.data() + len, &fin), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(len + fin));
    EXPECT_EQ(out, data);
}

TEST_F(BackupStore, RestoreToOriginalPathsCreatesFoldersAndReplacesFiles) {
    const fs::path deep = work_ / "projects" / "q3" / "draft.txt";
    const fs::path other = work_ / "keep.txt";
    const fs::path empty = work_ / "empty.txt";
    write_text(deep, "first draft");
    write_text(other, "original");
    write_text(empty, "");
    const std::string id = create({deep.string(), other.string(), empty.string()}, "Work", "pw");
    // An empty file still gets a 44-byte blob holding only the header.
    EXPECT_EQ(fs::file_size(blob(id, 2)), 44u);

    fs::remove_all(work_ / "projects");
    write_text(other, "changed since the backup");
    ::chmod(other.c_str(), 0640);
    fs::remove(empty);

    // With no destination, each file goes back to its original path, and missing folders are
    // created.
    const RestoreResult r = restore_backup(id, "pw", std::nullopt);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "3 file(s) restored.");
    EXPECT_EQ(r.paths,
              (std::vector<std::string>{fs::canonical(deep).string(), fs::canonical(other).string(),
                                        fs::canonical(empty).string()}));
    EXPECT_EQ(read_text(deep), "first draft");
    EXPECT_EQ(read_text(other), "original");
    EXPECT_EQ(fs::status(other).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);

    const std::vector<AuditEntry> lines = audit("BACKUP_RESTORE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].target, "Work");
    EXPECT_EQ(lines[0].extra, "3 restored");
}

TEST_F(BackupStore, SameBaseNamesIntoOneFolderLaterEntryWinsAndMissingBlobCountsAsError) {
    write_text(work_ / "a" / "notes.txt", "from a");
    write_text(work_ / "b" / "notes.txt", "from b");
    write_text(work_ / "c" / "other.txt", "from c");
    const std::string id =
        create({(work_ / "a" / "notes.txt").string(), (work_ / "b" / "notes.txt").string(),
                (work_ / "c" / "other.txt").string()},
               "Notes", "pw");
    // Blob 2 is deleted so that restoring it fails while the other two succeed.
    fs::remove(blob(id, 2));

    const fs::path dest = work_ / "restored" / "here";
    const RestoreResult r = restore_backup(id, "pw", dest.string());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "2 file(s) restored.  1 error(s).");
    // Both notes.txt entries land on the same path; the later one, from b, is what remains.
    EXPECT_EQ(r.paths, (std::vector<std::string>{(dest / "notes.txt").string(),
                                                 (dest / "notes.txt").string()}));
    EXPECT_EQ(read_text(dest / "notes.txt"), "from b");
    // The missing blob counts as one error but does not make the whole restore fail.
    EXPECT_FALSE(fs::exists(dest / "other.txt"));
}

TEST_F(BackupStore, WrongPasswordOnRestoreWritesNothing) {
    write_text(work_ / "f.txt", "content");
    const std::string id = create({(work_ / "f.txt").string()}, "F", "right");
    write_text(work_ / "f.txt", "newer content");
    for (const std::optional<std::string>& dest :
         {std::optional<std::string>(), std::optional<std::string>((work_ / "out").string())}) {
        // A wrong password is refused both for the original paths and for a destination folder.
        const RestoreResult r = restore_backup(id, "wrong", dest);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "Wrong backup password.");
        EXPECT_TRUE(r.paths.empty());
    }
    EXPECT_EQ(read_text(work_ / "f.txt"), "newer content");
    // The destination folder is not even created.
    EXPECT_FALSE(fs::exists(work_ / "out"));
    EXPECT_TRUE(audit("BACKUP_RESTORE").empty());

    // An id with no index entry or folder gets this message.
    const RestoreResult missing = restore_backup("20000101_000000_nothing", "right", std::nullopt);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "Backup not found or corrupted.");
}

TEST_F(BackupStore, LongPunctuationAndNonAsciiNames) {
    write_text(work_ / "f", "x");
    const std::string long_name = "An extremely long backup name that goes on and on";
    const std::string id1 = create({(work_ / "f").string()}, long_name, "pw");
    // 15 stamp characters, an underscore and the first 32 characters of the name make 48.
    EXPECT_EQ(id1.size(), 48u);
    EXPECT_EQ(id1.substr(16), "An_extremely_long_backup_name_th");
    // The index and meta keep the full display name; only the id is cut.
    EXPECT_EQ(_load_backup_index().back().name, long_name);
    EXPECT_EQ(meta(id1)["name"], long_name);

    const std::string id2 = create({(work_ / "f").string()}, "?!*.,;", "pw");
    // Six punctuation characters become six underscores.
    EXPECT_EQ(id2.substr(16), "______");

    const std::string name3 = "Résumé 日本 ² Ⅻ";
    const std::string id3 = create({(work_ / "f").string()}, name3, "pw");
    EXPECT_EQ(id3.substr(16), "Résumé_日本_²_Ⅻ");
    EXPECT_TRUE(fs::is_directory(folder(id3)));
    // Written as they are, not as \u escapes.
    EXPECT_NE(read_text(BACKUP_INDEX).find("\"name\": \"Résumé 日本 ² Ⅻ\""), std::string::npos);
    EXPECT_NE(read_text(folder(id3) / "meta.json").find("Résumé"), std::string::npos);
}

TEST_F(BackupStore, SameNameInTheSameSecondGetsItsOwnId) {
    write_text(work_ / "f", "x");
    const std::string name(40, 'n');
    // Occupy the ids a backup of this name would get over the next seconds.
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    _ensure_dirs();
    for (std::time_t t = now; t < now + 10; ++t) {
        taken.push_back(backup_id_at(t, name));
        fs::create_directories(folder(taken.back()));
        write_text(folder(taken.back()) / "marker", "older backup");
    }
    const std::string id = create({(work_ / "f").string()}, name, "pw");
    // The -2 variant is used, still 48 characters long because the suffix replaces the end of the
    // name.
    EXPECT_TRUE(id.ends_with("-2")) << id;
    EXPECT_EQ(id.size(), 48u);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), id), 0);
    for (const std::string& t : taken) {
        // The older folders keep their content and get no files folder added.
        EXPECT_EQ(read_text(folder(t) / "marker"), "older backup");
        EXPECT_FALSE(fs::exists(folder(t) / "files"));
    }
}

TEST_F(BackupStore, FolderItemsAreTakenFileByFileNumberedAfterTheGivenPaths) {
    write_text(work_ / "first.txt", "1");
    write_text(work_ / "dir" / "top.txt", "top");
    write_text(work_ / "dir" / "sub" / "deep.txt", "deep");
    write_text(work_ / "outside" / "not-taken.txt", "no");
    // The symlink points outside the chosen folder; its target file must not be backed up.
    fs::create_directory_symlink(work_ / "outside", work_ / "dir" / "link");
    write_text(work_ / "last.txt", "3");

    const std::string id = create(
        {(work_ / "first.txt").string(), (work_ / "dir").string(), (work_ / "last.txt").string()},
        "Mixed", "pw");
    const json m = meta(id);
    std::vector<std::pair<int, std::string>> files;
    for (const json& f : m["files"]) files.emplace_back(f["idx"].get<int>(), f["name"]);
    // Items found inside the folder get numbers after the three given paths, 3 and 4, and are
    // listed where the folder came. The folder's own number 1 has no blob.
    EXPECT_EQ(files, (std::vector<std::pair<int, std::string>>{
                         {0, "first.txt"}, {3, "top.txt"}, {4, "deep.txt"}, {2, "last.txt"}}));
    EXPECT_EQ(m["file_count"], 4);
    EXPECT_FALSE(fs::exists(blob(id, 1)));

    fs::remove_all(work_ / "dir");
    const RestoreResult r = restore_backup(id, "pw", std::nullopt);
    ASSERT_TRUE(r.ok) << r.message;
    // Files from the folder go back to their nested original paths, with the subfolders created
    // again.
    EXPECT_EQ(read_text(work_ / "dir" / "sub" / "deep.txt"), "deep");
}

TEST_F(BackupStore, FailedCreateLeavesNothingBehind) {
    write_text(work_ / "good.txt", "fine");
    // A \xff byte makes the file name invalid UTF-8, so the whole backup fails.
    const fs::path bad = work_ / std::string("bad\xff.txt");
    write_text(bad, "name is not UTF-8");
    const BackupResult r =
        create_backup({(work_ / "good.txt").string(), bad.string()}, "Broken", "pw");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.starts_with("Backup failed: File name is not valid UTF-8")) << r.message;
    // Even good.txt's blob is removed, leaving BACKUP_DIR empty.
    EXPECT_TRUE(fs::is_empty(BACKUP_DIR));
    EXPECT_TRUE(audit("BACKUP_CREATE").empty());
}

TEST_F(BackupStore, RenameKeepsIdAndFolderAndAcceptsMissingIds) {
    write_text(work_ / "f", "x");
    const std::string id = create({(work_ / "f").string()}, "Old", "pw");
    // Guillemets inside the name are kept as they are.
    BackupResult r = rename_backup(id, "Nouveau «nom»");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Renamed to «Nouveau «nom»».");
    EXPECT_EQ(_load_backup_index()[0].id, id);
    EXPECT_EQ(_load_backup_index()[0].name, "Nouveau «nom»");
    EXPECT_EQ(meta(id)["name"], "Nouveau «nom»");
    // The name stays the second member after the rewrite.
    EXPECT_EQ(keys_of(meta(id))[1], "name");

    // Renaming an unknown id reports success and leaves the index as it was.
    r = rename_backup("20000101_000000_missing", "Whatever");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Renamed to «Whatever».");
    EXPECT_EQ(_load_backup_index().size(), 1u);
}

TEST_F(BackupStore, DeleteRemovesFolderAndIndexEntriesEvenWhenTheFolderIsGone) {
    write_text(work_ / "f", "x");
    const std::string keep = create({(work_ / "f").string()}, "Keep", "pw");
    const std::string gone = create({(work_ / "f").string()}, "Gone", "pw");
    // The folder is removed by hand; delete still succeeds and drops the index entry.
    fs::remove_all(folder(gone));
    BackupResult r = delete_backup(gone);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Backup deleted.");
    ASSERT_EQ(_load_backup_index().size(), 1u);
    EXPECT_EQ(_load_backup_index()[0].id, keep);

    r = delete_backup(keep);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(fs::exists(folder(keep)));
    EXPECT_TRUE(_load_backup_index().empty());
    const std::vector<AuditEntry> lines = audit("BACKUP_DELETE");
    ASSERT_EQ(lines.size(), 2u);
    // Audit lines for delete record the id, in the order of the calls.
    EXPECT_EQ(lines[0].target, gone);
    EXPECT_EQ(lines[1].target, keep);
}

TEST_F(BackupStore, IdsThatLeadOutsideTheBackupFolderAreNeverFollowed) {
    // A file outside BACKUP_DIR that an escaping id could reach.
    write_text(CONFIG_DIR / "stats.json", "{}");
    write_text(work_ / "victim" / "meta.json", "{\"files\": []}");
    _ensure_dirs();
    // A relative path from BACKUP_DIR to a folder outside it, which must contain "..".
    const std::string outside = fs::relative(work_ / "victim", BACKUP_DIR).string();
    ASSERT_NE(outside.find(".."), std::string::npos);
    for (const std::string& id :
         {std::string(""), std::string("."), std::string(".."), std::string("../.."), outside}) {
        // Each id is refused without touching disk: delete and rename report success, restore and
        // password change report not found.
        EXPECT_TRUE(delete_backup(id).ok) << id;
        EXPECT_EQ(restore_backup(id, "pw", std::nullopt).message, "Backup not found or corrupted.");
        EXPECT_EQ(change_backup_password(id, "a", "b").message, "Backup not found.");
        EXPECT_TRUE(rename_backup(id, "n").ok);
    }
    EXPECT_TRUE(fs::is_directory(BACKUP_DIR));
    EXPECT_EQ(read_text(CONFIG_DIR / "stats.json"), "{}");
    EXPECT_EQ(read_text(work_ / "victim" / "meta.json"), "{\"files\": []}");
}

TEST_F(BackupStore, StoredNamesThatLeaveTheDestinationAreNotRestored) {
    write_text(work_ / "f.txt", "data");
    const std::string id = create({(work_ / "f.txt").string()}, "F", "pw");
    json m = meta(id);
    // A hand-edited name that would climb out of the destination folder.
    m["files"][0]["name"] = "../escaped.txt";
    write_text(folder(id) / "meta.json", m.dump(2));

    const fs::path dest = work_ / "dest";
    const RestoreResult r = restore_backup(id, "pw", dest.string());
    EXPECT_TRUE(r.ok);
    // That file counts as an error and nothing is written outside dest.
    EXPECT_EQ(r.message, "0 file(s) restored.  1 error(s).");
    EXPECT_FALSE(fs::exists(work_ / "escaped.txt"));
}

TEST_F(BackupStore, WrongCurrentPasswordChangesNothing) {
    write_text(work_ / "a", "aaa");
    write_text(work_ / "b", "bbb");
    const std::string id = create({(work_ / "a").string(), (work_ / "b").string()}, "P", "old");
    const auto blob0 = test::read_bytes(blob(id, 0));
    const auto blob1 = test::read_bytes(blob(id, 1));
    const std::string index_before = read_text(BACKUP_INDEX);

    // A wrong current password is refused before any blob or the index is rewritten, and nothing
    // is audited.
    const BackupResult r = change_backup_password(id, "not it", "new");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Wrong current password.");
    EXPECT_EQ(test::read_bytes(blob(id, 0)), blob0);
    EXPECT_EQ(test::read_bytes(blob(id, 1)), blob1);
    EXPECT_EQ(read_text(BACKUP_INDEX), index_before);
    EXPECT_TRUE(audit("BACKUP_CHPW").empty());
}

TEST_F(BackupStore, PasswordChangeReencryptsEveryBlobThenUpdatesTheHash) {
    write_text(work_ / "a", "aaa");
    write_text(work_ / "b", "bbbb");
    const std::string id = create({(work_ / "a").string(), (work_ / "b").string()}, "P", "old");
    const auto blob0 = test::read_bytes(blob(id, 0));

    const BackupResult r = change_backup_password(id, "old", "new");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Password changed successfully.");
    const auto new0 = test::read_bytes(blob(id, 0));
    // Re-encryption keeps each blob's size: same data plus the 44-byte header.
    EXPECT_EQ(new0.size(), blob0.size());
    // Fresh salt and nonce.
    EXPECT_NE(std::vector<std::uint8_t>(new0.begin(), new0.begin() + 16),
              std::vector<std::uint8_t>(blob0.begin(), blob0.begin() + 16));
    EXPECT_NE(std::vector<std::uint8_t>(new0.begin() + 16, new0.begin() + 28),
              std::vector<std::uint8_t>(blob0.begin() + 16, blob0.begin() + 28));
    const BackupIndexEntry changed = _load_backup_index()[0];
    ASSERT_TRUE(changed.pw_verifier.has_value());
    // The verifier is set and no legacy hash remains.
    EXPECT_FALSE(changed.pw_hash.has_value());
    EXPECT_FALSE(backup_password_refused(changed, "new"));
    EXPECT_TRUE(backup_password_refused(changed, "old"));
    for (const auto& entry : fs::directory_iterator(folder(id) / "files"))
        EXPECT_FALSE(is_temp_name(entry.path().filename().string())) << entry.path();

    EXPECT_EQ(restore_backup(id, "old", (work_ / "o").string()).message, "Wrong backup password.");
    const RestoreResult back = restore_backup(id, "new", (work_ / "n").string());
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(read_text(work_ / "n" / "b"), "bbbb");
    const std::vector<AuditEntry> lines = audit("BACKUP_CHPW");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].target, id);
}

TEST_F(BackupStore, DamagedLaterBlobStopsThePasswordChangeBeforeAnythingIsRewritten) {
    write_text(work_ / "a", "aaa");
    write_text(work_ / "b", "bbb");
    const std::string id = create({(work_ / "a").string(), (work_ / "b").string()}, "P", "old");
    auto damaged = test::read_bytes(blob(id, 1));
    // The last byte is ciphertext, so blob 1 fails authentication under the right password.
    damaged.back() ^= 0x01;
    test::write_bytes(blob(id, 1), damaged);
    const auto blob0 = test::read_bytes(blob(id, 0));
    const auto verifier = _load_backup_index()[0].pw_verifier;

    const BackupResult r = change_backup_password(id, "old", "new");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.starts_with("Password change failed: ")) << r.message;
    // All blobs are checked before any is rewritten, so blob 0 and the verifier are unchanged.
    EXPECT_EQ(test::read_bytes(blob(id, 0)), blob0);
    EXPECT_EQ(_load_backup_index()[0].pw_verifier, verifier);
}

TEST_F(BackupStore, PasswordChangeWithoutMetaOrBlobs) {
    EXPECT_EQ(change_backup_password("20000101_000000_x", "a", "b").message, "Backup not found.");
    write_text(work_ / "a", "aaa");
    const std::string id = create({(work_ / "a").string()}, "P", "old");
    fs::remove(blob(id, 0));
    // A backup whose blobs are all missing cannot have its password checked.
    EXPECT_EQ(change_backup_password(id, "old", "new").message,
              "No files found in backup to verify.");
}

TEST_F(BackupStore, IndexReadsMissingOrMalformedFilesAsEmpty) {
    EXPECT_TRUE(_load_backup_index().empty());
    // Empty text, invalid JSON, an object and truncated JSON all read as an empty index.
    for (const char* text : {"", "not json", "{\"id\": \"x\"}", "[1, 2"}) {
        write_text(BACKUP_INDEX, text);
        EXPECT_TRUE(_load_backup_index().empty()) << text;
    }
    // Array elements that are not objects are skipped; a missing hash and verifier are left empty.
    write_text(BACKUP_INDEX, "[{\"id\": \"a\", \"name\": \"A\"}, 5]");
    const std::vector<BackupIndexEntry> index = _load_backup_index();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].id, "a");
    EXPECT_FALSE(index[0].pw_hash.has_value());
    // With neither a hash nor a verifier, no password is refused.
    EXPECT_FALSE(backup_password_refused(index[0], "anything"));

    BackupIndexEntry with_hash;
    // A legacy hash is the plain SHA-256 hex of the password and is compared exactly.
    with_hash.pw_hash = independent_sha256_hex("pw");
    EXPECT_FALSE(backup_password_refused(with_hash, "pw"));
    EXPECT_TRUE(backup_password_refused(with_hash, "pW"));
}

TEST_F(BackupStore, VerifierChecksThePasswordAndAMalformedOneReadsAsAbsent) {
    write_text(work_ / "a", "aaa");
    const std::string id = create({(work_ / "a").string()}, "V", "right");
    const BackupIndexEntry e = _load_backup_index()[0];
    // A verifier entry needs the slow PBKDF2 check.
    EXPECT_TRUE(backup_password_check_is_slow(e));
    EXPECT_FALSE(backup_password_refused(e, "right"));
    EXPECT_TRUE(backup_password_refused(e, "Right"));
    // Renaming rewrites the index and keeps the verifier as it was.
    ASSERT_TRUE(rename_backup(id, "W").ok);
    EXPECT_EQ(_load_backup_index()[0].pw_verifier, e.pw_verifier);

    // A valid verifier has a 32-hex-digit salt and a 64-hex-digit hash. The cases below are a
    // non-object, a missing hash, a 30-digit salt and a non-hex digit.
    const std::string good_salt(32, 'a'), good_hash(64, 'b');
    for (const std::string& member :
         {std::string("\"text\""), std::string("{\"salt\": \"") + good_salt + "\"}",
          "{\"salt\": \"" + good_salt.substr(2) + "\", \"hash\": \"" + good_hash + "\"}",
          "{\"salt\": \"" + good_salt + "\", \"hash\": \"" + std::string(63, 'b') + "z\"}"}) {
        write_text(BACKUP_INDEX, "[{\"id\": \"x\", \"pw_verifier\": " + member + "}]");
        const std::vector<BackupIndexEntry> index = _load_backup_index();
        ASSERT_EQ(index.size(), 1u) << member;
        EXPECT_FALSE(index[0].pw_verifier.has_value()) << member;
        EXPECT_FALSE(backup_password_refused(index[0], "anything")) << member;
    }
}

TEST_F(BackupStore, OldStyleEntriesWithAPasswordHashKeepWorking) {
    write_text(work_ / "a", "alpha");
    write_text(work_ / "b", "beta");
    const std::string id = create({(work_ / "a").string()}, "Old", "pw");
    const std::string id2 = create({(work_ / "b").string()}, "Old too", "pw2");
    // The index as an earlier version wrote it: an unsalted hash, no verifier.
    json index = json::parse(read_text(BACKUP_INDEX));
    // The index is rewritten in the older format: the verifier is removed and an unsalted hash
    // added.
    for (json& e : index) e.erase("pw_verifier");
    index[0]["pw_hash"] = independent_sha256_hex("pw");
    index[1]["pw_hash"] = independent_sha256_hex("pw2");
    write_text(BACKUP_INDEX, index.dump(2));

    const std::vector<BackupIndexEntry> entries = _load_backup_index();
    // A legacy hash check is fast, unlike the verifier.
    EXPECT_FALSE(backup_password_check_is_slow(entries[0]));
    EXPECT_FALSE(backup_password_refused(entries[0], "pw"));
    EXPECT_TRUE(backup_password_refused(entries[0], "wrong"));
    const RestoreResult r = restore_backup(id, "pw", (work_ / "out").string());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(read_text(work_ / "out" / "a"), "alpha");

    // Rewrites of the index keep the old member as it was.
    ASSERT_TRUE(rename_backup(id, "Renamed").ok);
    // Rename keeps pw_hash exactly as stored.
    EXPECT_EQ(json::parse(read_text(BACKUP_INDEX))[0]["pw_hash"], independent_sha256_hex("pw"));

    // A password change replaces the hash by a verifier.
    ASSERT_TRUE(change_backup_password(id, "pw", "new").ok);
    const json after = json::parse(read_text(BACKUP_INDEX));
    // After the change, the key list shows pw_hash is gone and pw_verifier is back in its usual
    // place.
    EXPECT_EQ(keys_of(after[0]), (std::vector<std::string>{"id", "name", "created", "file_count",
                                                           "total_size", "pw_verifier"}));
    EXPECT_FALSE(backup_password_refused(_load_backup_index()[0], "new"));
    EXPECT_TRUE(backup_password_refused(_load_backup_index()[0], "pw"));

    // Deleting the other old-style backup removes it and only it.
    ASSERT_TRUE(delete_backup(id2).ok);
    ASSERT_EQ(_load_backup_index().size(), 1u);
    EXPECT_EQ(_load_backup_index()[0].id, id);
    EXPECT_FALSE(fs::exists(folder(id2)));
}

TEST_F(BackupStore, RestoreOntoAFullDriveKeepsTheFileItWouldReplace) {
    test::TmpfsMount drive("256k");
    if (!drive.ok()) GTEST_SKIP() << "needs root to mount a tmpfs: " << drive.reason();
    test::write_bytes(work_ / "big.bin", test::random_data(1 << 20, 8));
    const std::string id = create({(work_ / "big.bin").string()}, "Big", "pw");
    write_text(drive.path() / "big.bin", "the copy already on the drive");

    const RestoreResult r = restore_backup(id, "pw", drive.path().string());
    EXPECT_FALSE(r.ok);
    // The message carries the system error text for ENOSPC.
    EXPECT_TRUE(r.message.starts_with("Restore failed: No space left on device")) << r.message;
    EXPECT_TRUE(r.paths.empty());
    EXPECT_EQ(read_text(drive.path() / "big.bin"), "the copy already on the drive");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive.path()))
        names.push_back(e.path().filename().string());
    // The existing file is untouched and no temporary file remains beside it.
    EXPECT_EQ(names, std::vector<std::string>{"big.bin"});
}

TEST_F(BackupStore, PasswordChangeInterruptedByAFullDriveLeavesEachBlobUnderOnePassword) {
    test::TmpfsMount drive("2m");
    if (!drive.ok()) GTEST_SKIP() << "needs root to mount a tmpfs: " << drive.reason();
    // init_paths moves the configuration folder, and so BACKUP_DIR, onto the small tmpfs, so blob
    // rewrites run out of room.
    init_paths(script_dir(), drive.path());  // the configuration folder lives on the small drive
    test::write_bytes(work_ / "small", test::random_data(100 * 1024, 1));
    test::write_bytes(work_ / "large", test::random_data(400 * 1024, 2));
    const std::string id =
        create({(work_ / "small").string(), (work_ / "large").string()}, "Two", "old");
    // Room for the small blob's replacement, not for the large one's.
    const auto verifier = _load_backup_index()[0].pw_verifier;
    const auto room = fs::space(drive.path()).available;
    ASSERT_GT(room, 300u * 1024);
    // About 200 KiB is left free: the small blob's 100 KiB replacement fits, the large one's 400
    // KiB does not.
    test::write_bytes(drive.path() / "filler", std::vector<std::uint8_t>(room - 200 * 1024));

    const BackupResult r = change_backup_password(id, "old", "new");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.starts_with("Password change failed: No space left on device"))
        << r.message;
    // The verifier is updated only after every blob has been rewritten, so it still matches the
    // old password.
    EXPECT_EQ(_load_backup_index()[0].pw_verifier, verifier);
    // The small blob was replaced before the drive ran full; the large one was not.
    EXPECT_EQ(_decrypt_backup_blob(test::read_bytes(blob(id, 0)), "new").vec(),
              test::read_bytes(work_ / "small"));
    EXPECT_EQ(_decrypt_backup_blob(test::read_bytes(blob(id, 1)), "old").vec(),
              test::read_bytes(work_ / "large"));
    for (const auto& e : fs::directory_iterator(folder(id) / "files"))
        EXPECT_FALSE(is_temp_name(e.path().filename().string())) << e.path();
}
