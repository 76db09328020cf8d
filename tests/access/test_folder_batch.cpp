/*
 * Tests for encrypting and decrypting a whole folder. collect_batch_files picks the plain files or
 * the ".kaldren" containers in a fixed walk order, and that order is checked against a separate
 * readdir-based walk. encrypt_folder and decrypt_folder process that list and report progress as
 * (index, total, name) for each file plus a final (total, total, ""). They return a count of
 * successes and one "name: message" error for each failure, and the batch continues after an
 * error. Decryption goes through the attempt counter, so wrong passwords are counted per
 * container.
 */
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "access/folder_batch.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "engine/file_ops.h"
#include "support/temp_home.h"
#include "support/unprivileged.h"

using namespace kaldren;
namespace fs = std::filesystem;

using kaldren::test::run_unprivileged;

namespace {

// The USB identity used for every batch in this file.
const std::string kUsb(64, 'b');
using Call = std::tuple<std::size_t, std::size_t, std::string>;

// Creates any missing parent folders, so nested paths can be set up in one call.
void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// The batch order worked out with the raw directory calls: per folder, the
// names readdir gives that are not folders (stat follows links), then the
// folders that are not links, each the same way.
void expected_walk(const fs::path& dir, bool containers, std::vector<fs::path>& out) {
    // An unreadable or missing folder adds nothing, matching the silent skip expected of the code
    // under test.
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<fs::path> subdirs;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const fs::path p = dir / name;
        // lst is zero-initialised, so a failed lstat reads as "not a link".
        struct stat st {
        }, lst{};
        // stat follows links, so a link to a folder counts as a folder, while a dangling link
        // fails stat and is treated as a file.
        const bool is_dir = ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        ::lstat(p.c_str(), &lst);
        // A link to a folder is neither listed nor entered. Only real folders are queued for the
        // walk.
        if (is_dir) {
            if (!S_ISLNK(lst.st_mode)) subdirs.push_back(p);
        } else if (!is_temp_name(name) && name.ends_with(".kaldren") == containers) {
            out.push_back(p);
        }
    }
    ::closedir(d);
    for (const auto& s : subdirs) expected_walk(s, containers, out);
}

// Convenience form that returns the walk as a new vector.
std::vector<fs::path> expected_walk(const fs::path& dir, bool containers) {
    std::vector<fs::path> out;
    expected_walk(dir, containers, out);
    return out;
}

// Fixture with a fixed cooldown clock and cleared failure memory, plus a recorder for progress
// callbacks.
class FolderBatch : public test::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        brute_reset_memory();
        set_cooldown_clock([] { return 1'700'000'000.0; });
    }
    void TearDown() override {
        set_cooldown_clock(nullptr);
        brute_reset_memory();
        TempHome::TearDown();
    }
    // Each call empties calls_ and returns a callback that appends every progress report. A test
    // that records twice therefore sees only the second batch.
    BatchProgress recorder() {
        calls_.clear();
        return [this](std::size_t i, std::size_t n, const std::string& name) {
            calls_.emplace_back(i, n, name);
        };
    }

    // Folder that the batches run on. It is separate from the temporary home holding the
    // configuration.
    test::TempDir dir_;
    std::vector<Call> calls_;
};

}  // namespace

// Mixes files, containers, links of each kind and temporary leftovers. Both selections must match
// the readdir walk exactly, including its order.
TEST_F(FolderBatch, WalkIsTopDownInListingOrderWithoutFollowingFolderLinks) {
    const fs::path top = dir_.path();
    for (const char* name : {"b.txt", "a.txt", "c.kaldren", "d.KALDREN", ".kaldren", "e.txt",
                             "sub1/x.txt", "sub1/deeper/y.kaldren", "sub1/deeper/y.txt",
                             "sub2/z.kaldren", "sub2/w.txt", "sub2/v.txt"})
        put(top / name, name);
    // A link to a file and a dangling link are both listed as plain files. The folder link adds
    // nothing.
    fs::create_symlink(top / "a.txt", top / "link-to-file");
    fs::create_symlink(top / "nowhere", top / "dangling");
    fs::create_symlink(top / "sub1", top / "link-to-folder");
    // Leftovers of an interrupted write beside their targets.
    put(top / ".e.txt.~kaltmpab12cd", "partial");
    put(top / "sub2" / ".z.kaldren.~kaltmp000000", "partial");

    // Same folder, two selections: false for plain files, true for containers.
    const auto plain = collect_batch_files(top, false);
    const auto containers = collect_batch_files(top, true);
    EXPECT_EQ(plain, expected_walk(top, false));
    EXPECT_EQ(containers, expected_walk(top, true));

    auto names = [&](const std::vector<fs::path>& v) {
        std::vector<std::string> out;
        for (const auto& p : v) out.push_back(p.lexically_relative(top).string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // Sorted names show exactly which entries are selected, independent of listing order.
    EXPECT_EQ(names(plain), (std::vector<std::string>{"a.txt", "b.txt", "d.KALDREN", "dangling",
                                                      "e.txt", "link-to-file", "sub1/deeper/y.txt",
                                                      "sub1/x.txt", "sub2/v.txt", "sub2/w.txt"}));
    // Temporary leftovers appear in neither list, and nothing is reached through link-to-folder.
    EXPECT_EQ(names(containers),
              (std::vector<std::string>{".kaldren", "c.kaldren", "sub1/deeper/y.kaldren",
                                        "sub2/z.kaldren"}));
    // Every file of a folder comes before anything of its sub-folders.
    const auto pos = [&](const std::string& rel) {
        return std::find(plain.begin(), plain.end(), top / rel) - plain.begin();
    };
    EXPECT_LT(pos("e.txt"), pos("sub1/x.txt"));
    EXPECT_LT(pos("sub1/x.txt"), pos("sub1/deeper/y.txt"));
}

// A folder the unprivileged child cannot open is skipped with no error. Batching that folder
// directly gives 0 files and no errors.
TEST_F(FolderBatch, UnreadableFoldersAreSkippedSilently) {
    const fs::path top = dir_.path();
    put(top / "one.txt", "1");
    put(top / "open/two.txt", "2");
    put(top / "closed/three.txt", "3");
    put(top / "closed/inner/four.txt", "4");
    // Others get read and execute rights on the top folder, so the child can list it.
    fs::permissions(top, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(top / "closed", fs::perms::none);
    const std::vector<fs::path> expected{top / "one.txt", top / "open/two.txt"};

    // The child returns 0 only if the listing and the empty result both match. A result of -1
    // means the rights could not be dropped.
    const int rc = run_unprivileged([&] {
        auto files = collect_batch_files(top, false);
        auto result = encrypt_folder(top / "closed", "pw", kUsb, 0);
        return files == expected && result.count == 0 && result.errors.empty() ? 0 : 1;
    });
    // Owner rights are restored before the possible skip, so the temporary folder can be removed.
    fs::permissions(top / "closed", fs::perms::owner_all);
    if (rc == -1) GTEST_SKIP() << "cannot drop root rights to user nobody in this environment";
    EXPECT_EQ(rc, 0);
}

// A missing path, a plain file, an empty folder and a folder holding only the other kind all give
// count 0, no errors and exactly one progress call, (0, 0, "").
TEST_F(FolderBatch, MissingOrEmptyFolderYieldsNothingAndOneFinalCall) {
    put(dir_.path() / "file.txt", "not a folder");
    fs::create_directories(dir_.path() / "empty");
    fs::create_directories(dir_.path() / "only-containers");
    put(dir_.path() / "only-containers" / "x.kaldren", "x");
    const struct {
        fs::path folder;
        bool decrypt;
    } cases[] = {
        {dir_.path() / "does-not-exist", false},  {dir_.path() / "does-not-exist", true},
        {dir_.path() / "file.txt", false},        {dir_.path() / "empty", true},
        {dir_.path() / "only-containers", false},
    };
    // recorder() clears calls_ for each case, so every case is checked on its own.
    for (const auto& c : cases) {
        auto progress = recorder();
        FolderBatchResult r =
            c.decrypt ? decrypt_folder(c.folder, "pw", kUsb, progress)
                      : encrypt_folder(c.folder, "pw", kUsb, 0, std::nullopt, {}, progress);
        EXPECT_EQ(r.count, 0u) << c.folder;
        EXPECT_TRUE(r.errors.empty()) << c.folder;
        EXPECT_EQ(calls_, (std::vector<Call>{{0, 0, ""}})) << c.folder;
    }
    // The same call with no progress callback must also succeed.
    EXPECT_EQ(encrypt_folder(dir_.path() / "does-not-exist", "pw", kUsb, 0).count, 0u);
}

// A limit of 70000 is out of range, so every file fails. The dangling link is a file too, giving 2
// errors. Each error is prefixed with the file name, is followed by a message, and comes in walk
// order.
TEST_F(FolderBatch, FailuresOfAnyKindBecomeNamedErrorsAndTheBatchGoesOn) {
    const fs::path top = dir_.path();
    put(top / "a.txt", "a");
    fs::create_symlink(top / "nowhere", top / "broken.txt");
    auto progress = recorder();
    // A limit out of range fails every file before any key is derived.
    FolderBatchResult r = encrypt_folder(top, "pw", kUsb, 70000, std::nullopt, {}, progress);
    EXPECT_EQ(r.count, 0u);
    // Both the error index and the progress index follow collect_batch_files order, with total 2.
    ASSERT_EQ(r.errors.size(), 2u);
    const auto files = collect_batch_files(top, false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        EXPECT_EQ(r.errors[i].rfind(name + ": ", 0), 0u) << r.errors[i];
        EXPECT_GT(r.errors[i].size(), name.size() + 2);
        EXPECT_EQ(calls_[i], (Call{i, 2, name}));
    }
    // The final call reports total 2 done, although nothing succeeded.
    EXPECT_EQ(calls_.back(), (Call{2, 2, ""}));
    EXPECT_EQ(read_text_file(top / "a.txt"), "a");
}

// Encrypting skips the existing container, leaving its bytes unchanged. Decrypting the same folder
// then opens both containers in walk order.
TEST_F(FolderBatch, MixedFolderEncryptsPlainFilesAndDecryptsContainers) {
    const fs::path top = dir_.path();
    put(top / "b", "bravo");
    // Limit 0, so the later decryption keeps no counters.
    encrypt_file(top / "b", "pw", kUsb, 0);  // b.kaldren
    put(top / "a.txt", "alpha");
    const auto b_container = test::read_bytes(top / "b.kaldren");

    auto progress = recorder();
    FolderBatchResult enc = encrypt_folder(top, "pw", kUsb, 0, std::nullopt, {}, progress);
    EXPECT_EQ(enc.count, 1u);
    EXPECT_TRUE(enc.errors.empty());
    EXPECT_EQ(calls_, (std::vector<Call>{{0, 1, "a.txt"}, {1, 1, ""}}));
    EXPECT_FALSE(fs::exists(top / "a.txt"));
    EXPECT_TRUE(fs::exists(top / "a.txt.kaldren"));
    EXPECT_EQ(test::read_bytes(top / "b.kaldren"), b_container);

    // The walk order is taken before decrypting, so the progress names can be checked against it.
    const auto order = expected_walk(top, true);
    ASSERT_EQ(order.size(), 2u);
    progress = recorder();
    FolderBatchResult dec = decrypt_folder(top, "pw", kUsb, progress);
    EXPECT_EQ(dec.count, 2u);
    EXPECT_TRUE(dec.errors.empty());
    ASSERT_EQ(calls_.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(calls_[i], (Call{i, 2, order[i].filename().string()}));
    EXPECT_EQ(calls_[2], (Call{2, 2, ""}));
    EXPECT_EQ(read_text_file(top / "a.txt"), "alpha");
    EXPECT_EQ(read_text_file(top / "b"), "bravo");
    EXPECT_FALSE(fs::exists(top / "a.txt.kaldren"));
    EXPECT_FALSE(fs::exists(top / "b.kaldren"));
}

// Three containers with limit 2 and one prior failure. A wrong password fails each with "remaining
// 2 - 1 = 1", gives each its own count of 1 and raises the program-wide count to 1 + 3 = 4. Every
// container stays.
TEST_F(FolderBatch, WrongPasswordCountsEveryContainerAndNamesEachFailure) {
    const fs::path top = dir_.path();
    put(top / "one.txt", "1");
    put(top / "three.txt", "3");
    put(top / "sub" / "two.txt", "2");
    FolderBatchResult enc = encrypt_folder(top, "pw", kUsb, 2);
    ASSERT_EQ(enc.count, 3u);
    // A failure before the batch, so the final count shows that the batch adds to it rather than
    // starting at 0.
    brute_mark_fail();  // one failure from before the batch

    const auto order = collect_batch_files(top, true);
    ASSERT_EQ(order.size(), 3u);
    FolderBatchResult dec = decrypt_folder(top, "bad", kUsb);
    EXPECT_EQ(dec.count, 0u);
    ASSERT_EQ(dec.errors.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dec.errors[i], order[i].filename().string() +
                                     ": Authentication failed.\nAttempts remaining: 1 / 2");
        EXPECT_EQ(get_attempt_count(order[i]), 1);
        EXPECT_TRUE(fs::exists(order[i]));
    }
    EXPECT_EQ(brute_fail_count(), 4);
}

// odd.txt is encrypted with another password first, so the folder encryption covers only the other
// two. A second run with the other password finds only the container that failed and opens it.
TEST_F(FolderBatch, SecondRunRetriesExactlyTheFailures) {
    const fs::path top = dir_.path();
    put(top / "good1.txt", "g1");
    put(top / "odd.txt", "odd");
    put(top / "inner" / "good2.txt", "g2");
    // Limit 0, so the wrong-password failure gives the plain authentication message.
    encrypt_file(top / "odd.txt", "other", kUsb, 0);
    ASSERT_EQ(encrypt_folder(top, "pw", kUsb, 0).count, 2u);

    // The two "pw" containers open and leave. odd.txt.kaldren fails with the no-limit message.
    FolderBatchResult first = decrypt_folder(top, "pw", kUsb);
    EXPECT_EQ(first.count, 2u);
    EXPECT_EQ(first.errors,
              (std::vector<std::string>{"odd.txt.kaldren: Authentication failed.\n"
                                        "Wrong password or unauthorised USB drive."}));

    auto progress = recorder();
    // Only one container is left, so the total is 1. The success also clears the failure count
    // from the first run.
    FolderBatchResult second = decrypt_folder(top, "other", kUsb, progress);
    EXPECT_EQ(second.count, 1u);
    EXPECT_TRUE(second.errors.empty());
    EXPECT_EQ(calls_, (std::vector<Call>{{0, 1, "odd.txt.kaldren"}, {1, 1, ""}}));
    EXPECT_EQ(read_text_file(top / "odd.txt"), "odd");
    EXPECT_EQ(read_text_file(top / "inner" / "good2.txt"), "g2");
    EXPECT_EQ(brute_fail_count(), 0);
}

// Temporary leftovers from an interrupted write are deleted during the batch and not encrypted.
// Only a.txt counts.
TEST_F(FolderBatch, LeftoversOfAnInterruptedRunAreRemovedNotProcessed) {
    const fs::path dir = home() / "left";
    put(dir / "a.txt", "A");
    put(dir / ".a.txt.~kaltmpq1w2e3", "partial plaintext");
    put(dir / "sub" / ".b.txt.kaldren.~kaltmpzzzzzz", "partial container");
    const FolderBatchResult r = encrypt_folder(dir, "pw", kUsb, 0);
    EXPECT_EQ(r.count, 1u);
    EXPECT_TRUE(r.errors.empty());
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // Only a.txt.kaldren remains among the regular files, which shows that both leftovers were
    // removed and not turned into containers.
    EXPECT_EQ(names, std::vector<std::string>{"a.txt.kaldren"});
}
