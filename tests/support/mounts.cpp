/*
 * Mounts a size-limited tmpfs on a fresh folder under /mnt. If the process is not root or a step
 * fails, reason_ records why. ok_ marks a mount that the destructor must clean up, and mounted_
 * says whether it is still attached.
 */
#include "support/mounts.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kaldren::test {

TmpfsMount::TmpfsMount(const std::string& size, const std::string& extra) : size_(size) {
    if (::geteuid() != 0) {
        reason_ = "needs root to mount a tmpfs";
        return;
    }
    std::string tmpl = "/mnt/kaldren-test-XXXXXX";
    std::error_code ec;
    fs::create_directories("/mnt", ec);
    if (!::mkdtemp(tmpl.data())) {
        reason_ = std::string("cannot create a mount point under /mnt: ") + std::strerror(errno);
        return;
    }
    path_ = tmpl;
    std::string opts = "size=" + size + ",mode=0755" + (extra.empty() ? "" : "," + extra);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
        reason_ = std::string("mount failed: ") + std::strerror(errno);
        // The mount point was already created, so it is removed here; the destructor skips cleanup
        // when ok_ is false.
        fs::remove(path_, ec);
        return;
    }
    ok_ = true;
    mounted_ = true;
}

bool TmpfsMount::remount(bool read_only) {
    unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    // Only the size option is passed again, so options given as extra at construction are not
    // restated.
    return ::mount("tmpfs", path_.c_str(), "tmpfs", flags, ("size=" + size_).c_str()) == 0;
}

void TmpfsMount::unmount() {
    // MNT_DETACH detaches at once even while files on it are open; mounted_ stops a second call
    // from unmounting again.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    mounted_ = false;
}

TmpfsMount::~TmpfsMount() {
    if (!ok_) return;
    unmount();
    std::error_code ec;
    fs::remove(path_, ec);
}

}  // namespace kaldren::test
