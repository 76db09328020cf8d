// Names as long as the file system allows and trees deeper than PATH_MAX:
// the temporary names beside a target must still fit, and a batch must
// reach every file by descriptor instead of skipping what a path cannot name.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "access/folder_batch.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "engine/file_ops.h"
#include "support/killed_decrypt.h"
#include "support/mounts.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;
using test::names_in;
using test::read_bytes;
using test::write_bytes;

namespace {

// Fixed 64-character value used as the USB argument in every call in this file.
const std::string kUsb(64, 'd');

// Entries of an open folder, "." and ".." left out.
std::vector<std::string> names_at(int dir) {
    std::vector<std::string> out;
    // Opens "." relative to dir to get a separate descriptor. closedir closes the one that
    // fdopendir took, and dir must stay open for the caller.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = ::fdopendir(fd);
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    // Sorted so the result compares with listed vectors whatever order the directory returns.
    std::sort(out.begin(), out.end());
    return out;
}

void write_at(int dir, const std::string& name, const Bytes& data) {
    // O_EXCL fails on an existing name, so this helper never writes over an entry.
    UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd) << name;
    write_all(fd.get(), data.data(), data.size(), name);
}

Bytes read_at(int dir, const std::string& name) {
    UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC));
    // A name that cannot be opened reads as empty bytes, so the comparison fails instead of the
    // test throwing.
    if (!fd) return {};
    struct stat st {};
    ::fstat(fd.get(), &st);
    // Sized from fstat, then read in full starting at offset 0.
    Bytes out(static_cast<std::size_t>(st.st_size));
    pread_exact(fd.get(), out.data(), out.size(), 0, name);
    return out;
}

// Uses the same root choice as HostileFiles, a 16m tmpfs or else the scratch folder, but has no
// work or outside subfolders and no pinned clock.
class NamesAndTrees : public test::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        brute_reset_memory();
        mount_ = std::make_unique<test::TmpfsMount>("16m");
        root_ = mount_->ok() ? mount_->path() : scratch_.path();
    }
    void TearDown() override {
        brute_reset_memory();
        TempHome::TearDown();
    }
    test::TempDir scratch_;
    std::unique_ptr<test::TmpfsMount> mount_;
    fs::path root_;
};

}  // namespace

TEST_F(NamesAndTrees, NamesUpToTheFileSystemLimitWorkForSourcesAndContainers) {
    std::string accented;
    // é is two bytes in UTF-8: 123 × 2 + 1 = 247 bytes. This is the same byte length as the plain
    // name, but fewer characters, so limits must be counted in bytes.
    for (int i = 0; i < 123; ++i) accented += "é";
    accented += "x";
    const struct {
        std::string name;  // 247 bytes: its container's name takes the whole 255
        bool batch;
    } cases[] = {{std::string(247, 'n'), false}, {accented, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch ? "batch" : "single file");
        ASSERT_EQ(c.name.size(), 247u);
        const fs::path dir = root_ / (c.batch ? "batch" : "single");
        fs::create_directories(dir);
        // Both names are 247 bytes long, so both cases get 3247 bytes from seed 71.
        const Bytes data = test::random_data(3000 + c.name.size(), 71);
        write_bytes(dir / c.name, data);
        const fs::path container = dir / (c.name + ".kaldren");
        if (c.batch) {
            const FolderBatchResult r = encrypt_folder(dir, "pw", kUsb, 0);
            EXPECT_EQ(r.count, 1u);
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        } else {
            // Single file with limit 2; the returned path must be exactly the name with .kaldren
            // appended.
            EXPECT_EQ(encrypt_file(dir / c.name, "pw", kUsb, 2), container);
        }
        EXPECT_EQ(names_in(dir), std::vector<std::string>{c.name + ".kaldren"});

        if (!c.batch) {
            // A decryption killed half-way leaves a temporary name that fits,
            // is recognised as this file's, and goes with the next operation.
            ASSERT_TRUE(WIFSIGNALED(test::decrypt_killed_before_commit(container, "pw", kUsb)));
            const std::vector<std::string> left = names_in(dir);
            ASSERT_EQ(left.size(), 2u);
            const std::string& temp = left[0].ends_with(".kaldren") ? left[1] : left[0];
            // The temporary name must fit the file system's limit even though its target's name is
            // 247 bytes long.
            EXPECT_LE(temp.size(), static_cast<std::size_t>(NAME_MAX));
            EXPECT_TRUE(is_temp_name_for(temp, c.name)) << temp;
            // It must count as a leftover of the plain name only, not of the container.
            EXPECT_FALSE(is_temp_name_for(temp, c.name + ".kaldren")) << temp;
        }

        if (c.batch) {
            const FolderBatchResult r = decrypt_folder(dir, "pw", kUsb);
            EXPECT_EQ(r.count, 1u);
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        } else {
            EXPECT_EQ(_attempt_decrypt_with_tracking(container, "pw", kUsb), dir / c.name);
        }
        EXPECT_EQ(names_in(dir), std::vector<std::string>{c.name});
        EXPECT_EQ(read_bytes(dir / c.name), data);
    }

    // One byte more and the container's name cannot exist: refused up front.
    const std::string too_long(248, 'm');
    write_bytes(root_ / too_long, Bytes{'m'});
    try {
        encrypt_file(root_ / too_long, "pw", kUsb, 0);
        ADD_FAILURE() << "encrypted a file whose container name is too long";
    } catch (const RefusedError& e) {
        EXPECT_EQ(e.what(), "The name '" + too_long +
                                ".kaldren' would be longer than the file system allows. Shorten "
                                "the name of '" +
                                (root_ / too_long).string() + "' first.");
    }
    // The refused source keeps its content.
    EXPECT_EQ(read_bytes(root_ / too_long), Bytes{'m'});
}

TEST_F(NamesAndTrees, ATreeDeeperThanPathMaxIsWalkedWhole) {
    if (!mount_->ok())
        GTEST_SKIP() << "deep-tree test skipped: " << mount_->reason()
                     << " (such a tree is only removed cleanly with its own file system)";
    // 22 folders of 200-byte names: well past PATH_MAX below the top.
    constexpr int kDepth = 22;
    const fs::path top = root_ / "deep";
    fs::create_directory(top);
    std::vector<UniqueFd> level;
    level.push_back(open_or_throw(top, O_RDONLY | O_DIRECTORY));
    std::string path_text = top.string();
    for (int i = 1; i <= kDepth; ++i) {
        // 197 'd' plus a number from 101 to 122 gives 200 bytes per name. With separators, 22
        // levels add 4422 bytes of path below top.
        const std::string name = std::string(197, 'd') + std::to_string(100 + i);
        // Each level is created and opened relative to the one above, because the full path soon
        // becomes too long to pass to a system call.
        ASSERT_EQ(::mkdirat(level.back().get(), name.c_str(), 0700), 0);
        level.emplace_back(
            ::openat(level.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        path_text += "/" + name;
    }
    ASSERT_GT(path_text.size(), static_cast<std::size_t>(PATH_MAX));

    // Files go at the top, middle and bottom. Each file's size and seed come from its level, so
    // the expected content can be made again for comparison.
    const int with_files[] = {0, kDepth / 2, kDepth};
    for (int i : with_files)
        write_at(level[i].get(), "f" + std::to_string(i) + ".txt", test::random_data(100 + i, i));
    // A leftover of an interrupted run at the bottom.
    write_at(level[kDepth].get(), ".f22.txt.~kaltmpaaaaaa", Bytes(64, 'p'));

    std::vector<std::string> seen;
    // The last argument is a progress callback; only the name it reports is recorded here.
    const FolderBatchResult enc = encrypt_folder(
        top, "pw", kUsb, 0, std::nullopt, {},
        [&](std::size_t, std::size_t, const std::string& name) { seen.push_back(name); });
    EXPECT_EQ(enc.count, 3u);
    EXPECT_TRUE(enc.errors.empty()) << enc.errors.front();
    // Names arrive from top to bottom, followed by one call with an empty name after the last
    // file.
    EXPECT_EQ(seen, (std::vector<std::string>{"f0.txt", "f11.txt", "f22.txt", ""}));
    // At the bottom the leftover is gone and only the new container remains.
    EXPECT_EQ(names_at(level[kDepth].get()), std::vector<std::string>{"f22.txt.kaldren"});

    const FolderBatchResult dec = decrypt_folder(top, "pw", kUsb);
    EXPECT_EQ(dec.count, 3u);
    EXPECT_TRUE(dec.errors.empty()) << dec.errors.front();
    for (int i : with_files) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // Read through the level's descriptor, since the path is too long to use; compared with
        // data regenerated from the same size and seed.
        EXPECT_EQ(read_at(level[i].get(), name), test::random_data(100 + i, i)) << name;
    }
    EXPECT_EQ(names_at(level[kDepth].get()), std::vector<std::string>{"f22.txt"});
}
