#include "core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/paths.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

// A file that is removed and made again each time we are about to lock it
// would keep us looping; that many rounds in a row is not contention any more.
constexpr int kMaxRounds = 1000;

UniqueFd open_lock_dir() {
    _ensure_dirs();
    const fs::path dir = lock_dir();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw_errno(dir);
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) throw_errno(dir);
    return fd;
}

}  // namespace

fs::path lock_dir() {
    return CONFIG_DIR / "locks";
}

FileLock::FileLock(const std::string& name) : dir_(open_lock_dir()), name_(name) {
    const fs::path path = lock_dir() / name;
    for (int round = 0; round < kMaxRounds; ++round) {
        // O_NONBLOCK: a FIFO planted under the name must not hang the open.
        UniqueFd fd(::openat(dir_.get(), name.c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd) throw_errno(path);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) throw_errno(path);
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) throw_system_error(EPERM, path);
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) throw_errno(path);
        }
        // The holder we waited for may have removed the file: then the lock
        // we now hold is on a file nobody else will ever look at.
        struct stat now {};
        if (::fstatat(dir_.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            fd_ = std::move(fd);
            return;
        }
    }
    throw_system_error(EAGAIN, path);
}

void FileLock::remove() noexcept {
    if (!fd_) return;
    ::unlinkat(dir_.get(), name_.c_str(), 0);
    fd_ = UniqueFd();
}

}  // namespace kaldren
