// A drive unmounted (lazily, as a desktop does when the stick is pulled out)
// while the real program decrypts a file on it: the program must fail with
// status 1 instead of putting the plaintext in the bare mount-point folder
// on the internal disk, and the container must stay whole on the drive.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/file_io.h"
#include "support/mounts.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;

namespace {

std::vector<std::string> names_at(int dir) {
    std::vector<std::string> out;
    DIR* d = ::fdopendir(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the process runs the program and has a descriptor open on
// something under `prefix` (before exec it still holds the test's own).
bool holds_fd_under(pid_t pid, const std::string& prefix) {
    std::error_code ec;
    const fs::path proc = "/proc/" + std::to_string(pid);
    if (fs::read_symlink(proc / "exe", ec) != fs::canonical(KALDREN_BINARY, ec)) return false;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        const fs::path target = fs::read_symlink(e.path(), link_ec);
        if (!link_ec && target.string().starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace

TEST(CliUnmount, ADriveUnmountedDuringDecryptFailsAndLeavesTheInternalDiskUntouched) {
    test::TmpfsMount stick("32m");
    if (!stick.ok()) GTEST_SKIP() << "unmount test skipped: " << stick.reason();
    test::TempDir home;
    const fs::path usb = home / "drive";  // names the key with --usb; not the stick itself
    fs::create_directories(usb);
    const fs::path plain = stick.path() / "secret.bin";
    test::write_bytes(plain, test::random_data(4 << 20, 91));
    test::ProgramRun r =
        test::run_program(KALDREN_BINARY, {"encrypt", plain.string(), "--usb", usb.string()},
                          "pw\npw\n", home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path container = plain.string() + ".kaldren";
    const Bytes sealed = test::read_bytes(container);
    // Held to look at the stick's file system once it is detached.
    const UniqueFd stick_fd = open_or_throw(stick.path(), O_RDONLY | O_DIRECTORY);

    const fs::path out = home / "out", err = home / "err";
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::setenv("HOME", home.path().c_str(), 1);
        const std::string bin = KALDREN_BINARY;
        ::execl(bin.c_str(), bin.c_str(), "decrypt", container.c_str(), "--usb", usb.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ASSERT_EQ(::write(in[1], "pw\n", 3), 3);
    ::close(in[1]);

    // Once the program works in the stick's folder, pull the stick out.
    bool caught = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!caught && std::chrono::steady_clock::now() < until) {
        caught = holds_fd_under(pid, stick.path().string());
        if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(caught) << "the program never opened the stick's folder";
    ::kill(pid, SIGSTOP);
    const int unmounted = ::umount2(stick.path().c_str(), MNT_DETACH);
    ::kill(pid, SIGCONT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(unmounted, 0);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const Bytes said = test::read_bytes(err);
    const std::string message(said.begin(), said.end());
    EXPECT_NE(message.find("is no longer the folder this operation started in"), std::string::npos)
        << message;
    EXPECT_TRUE(test::read_bytes(out).empty());
    // Nothing landed in the mount-point folder on the internal disk ...
    EXPECT_TRUE(fs::is_empty(stick.path()));
    // ... and on the stick the container is whole, with nothing beside it.
    EXPECT_EQ(names_at(stick_fd.get()), std::vector<std::string>{"secret.bin.kaldren"});
    UniqueFd c(::openat(stick_fd.get(), "secret.bin.kaldren", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(c);
    Bytes now(sealed.size());
    pread_exact(c.get(), now.data(), now.size(), 0, "container");
    EXPECT_EQ(now, sealed);
}
