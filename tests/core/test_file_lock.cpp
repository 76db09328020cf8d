// Locks between running copies of the program: private files in a private
// folder, never a link or a special file, and really exclusive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/file_lock.h"
#include "core/paths.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;

namespace {

class FileLocks : public test::TempHome {};

// A child process that takes the lock, appends its mark to `log` twice with a
// pause between, and exits.
pid_t start_writer(const std::string& lock, const fs::path& log, char mark) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    try {
        FileLock held(lock);
        for (int i = 0; i < 2; ++i) {
            std::ofstream(log, std::ios::app) << mark;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } catch (...) {
        ::_exit(1);
    }
    ::_exit(0);
}

}  // namespace

TEST_F(FileLocks, CreatedPrivateUnderAnyUmask) {
    const mode_t old = ::umask(0);
    { FileLock lock("mode.lock"); }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(lock_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((lock_dir() / "mode.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(FileLocks, ProcessesTakeTheirTurns) {
    const fs::path log = home() / "log";
    std::vector<pid_t> pids;
    for (char mark : std::string("abcdef")) pids.push_back(start_writer("turns.lock", log, mark));
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string text;
    std::ifstream(log) >> text;
    ASSERT_EQ(text.size(), 12u) << text;
    for (std::size_t i = 0; i < text.size(); i += 2) EXPECT_EQ(text[i], text[i + 1]) << text;
}

// Threads of one process lock like processes do (each lock is a descriptor
// of its own), which also lets this test hold a lock without a child process
// inheriting it.
TEST_F(FileLocks, AWaiterOnARemovedLockTakesTheNewOne) {
    std::mutex m;
    std::string log;
    auto writer = [&](char mark) {
        FileLock held("gone.lock");
        for (int i = 0; i < 2; ++i) {
            {
                std::lock_guard g(m);
                log += mark;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    std::optional<FileLock> first(std::in_place, "gone.lock");
    std::thread a(writer, 'a');
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a waits on the old file
    {
        std::lock_guard g(m);
        EXPECT_EQ(log, "");
    }
    first->remove();
    first.reset();
    // a locks the new file; b, started now, must wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::thread b(writer, 'b');
    a.join();
    b.join();
    EXPECT_TRUE(log == "aabb" || log == "bbaa") << log;
    EXPECT_TRUE(fs::exists(lock_dir() / "gone.lock"));
}

// Whatever stands under a lock's name that is not our regular file is refused
// at once, and nothing it points to is touched.
TEST_F(FileLocks, LinksAndSpecialFilesAreRefused) {
    fs::create_directories(lock_dir());
    const fs::path victim = home() / "victim.txt";
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, lock_dir() / "link.lock");
    fs::create_symlink(home() / "absent", lock_dir() / "dangling.lock");
    ASSERT_EQ(::mkfifo((lock_dir() / "fifo.lock").c_str(), 0600), 0);
    fs::create_directory(lock_dir() / "dir.lock");
    for (const char* name : {"link.lock", "dangling.lock", "fifo.lock", "dir.lock"})
        EXPECT_THROW(FileLock{name}, SystemError) << name;
    std::string text;
    std::ifstream(victim) >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_EQ(fs::file_size(victim), 8u);
    EXPECT_FALSE(fs::exists(home() / "absent"));
}

TEST_F(FileLocks, ALinkedLockFolderIsRefused) {
    fs::create_directories(CONFIG_DIR);
    fs::create_directories(home() / "elsewhere");
    fs::create_directory_symlink(home() / "elsewhere", lock_dir());
    EXPECT_THROW(FileLock{"x.lock"}, SystemError);
    EXPECT_TRUE(fs::is_empty(home() / "elsewhere"));
}
