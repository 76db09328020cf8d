#include "engine/secure_delete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/constants.h"
#include "core/file_io.h"
#include "engine/file_ops.h"
#include "engine/keystream.h"
#include "engine/progress_meter.h"

namespace kaldren {

namespace {

constexpr std::size_t kWipeChunk = 65536;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool wipeable(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// One pass over the first `size` bytes; false when a write failed.
bool overwrite_pass(int fd, std::uint64_t size, RandomStream* random,
                    std::vector<std::uint8_t>& buf, ProgressMeter* meter) {
    if (!random) std::fill(buf.begin(), buf.end(), 0);
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kWipeChunk));
        if (random) random->fill(std::span(buf.data(), n));
        std::size_t off = 0;
        while (off < n) {
            const ssize_t w =
                ::pwrite(fd, buf.data() + off, n - off, static_cast<off_t>(done + off));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            off += static_cast<std::size_t>(w);
        }
        done += n;
        advance(meter, n);
    }
    ::fsync(fd);  // a failed sync does not stop the passes
    // The pass is on the disk: its pages are of no use to anyone, and
    // wiping a large file must not push the user's own files out of the
    // page cache.
    ::posix_fadvise(fd, 0, static_cast<off_t>(size), POSIX_FADV_DONTNEED);
    return true;
}

// Opens `name` for overwriting, without following a link and without
// blocking, and only when it is still the file `seen` describes. A file of
// ours without write permission (a read-only source moved aside) is made
// writable first: it is about to be destroyed, and leaving its content on
// the disk is what the wipe exists to prevent. -1 when it cannot be opened.
int open_for_wipe(int dir, const std::string& name, const struct stat& seen) {
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(dir, name.c_str(), kFlags);
    if (fd < 0 && errno == EACCES && seen.st_uid == ::geteuid()) {
        const int path_fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (path_fd >= 0) {
            struct stat st {};
            if (::fstat(path_fd, &st) == 0 && same_file(st, seen) && S_ISREG(st.st_mode)) {
                const std::string proc = "/proc/self/fd/" + std::to_string(path_fd);
                if (::chmod(proc.c_str(), 0600) == 0) fd = ::openat(dir, name.c_str(), kFlags);
            }
            ::close(path_fd);
        }
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !same_file(st, seen) || !wipeable(st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void wipe_and_close(int fd, ProgressMeter* meter = nullptr) noexcept {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        wipe_open_file(fd, static_cast<std::uint64_t>(st.st_size), meter);
    ::close(fd);
}

}  // namespace

bool wipe_open_file(int fd, std::uint64_t size, ProgressMeter* meter) noexcept {
    try {
        std::vector<std::uint8_t> buf(kWipeChunk);
        RandomStream random;
        for (int pass = 0; pass < SECURE_DELETE_PASSES; ++pass)
            if (!overwrite_pass(fd, size, &random, buf, meter)) return false;
        return overwrite_pass(fd, size, nullptr, buf, meter);
    } catch (...) {
        return false;  // out of memory, or no random source: the passes end early
    }
}

void secure_delete_at(int dir, const std::string& name, const struct stat* expected,
                      ProgressMeter* meter) noexcept {
    struct stat seen {};
    const bool found = ::fstatat(dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0;
    // Another file under the name is not the one we were asked to destroy.
    if (found && expected && !same_file(seen, *expected)) return;
    if (found && wipeable(seen)) {
        const int fd = open_for_wipe(dir, name, seen);
        if (fd >= 0) wipe_and_close(fd, meter);
    }
    ::unlinkat(dir, name.c_str(), 0);
}

void secure_delete(const std::filesystem::path& path) noexcept {
    try {
        const HeldFile held(path);
        secure_delete_at(held.ref().dir, held.ref().name);
    } catch (...) {
        // No folder to work in: nothing to delete.
    }
}

bool remove_leftover_at(int dir, const std::string& name, bool plaintext) noexcept {
    struct stat seen {};
    if (::fstatat(dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!wipeable(seen) || seen.st_uid != ::geteuid()) return false;
    const int fd = open_for_wipe(dir, name, seen);
    if (fd < 0) return false;
    // A running operation holds the lock of the temporary file it writes.
    // Once the lock is ours, the name must still be that file: the
    // operation may have put it in place under its real name meanwhile.
    struct stat now {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(now, seen)) {
        ::close(fd);
        return false;
    }
    if (plaintext)
        wipe_and_close(fd);
    else
        ::close(fd);
    return ::unlinkat(dir, name.c_str(), 0) == 0;
}

bool leftover_holds_plaintext(std::string_view temp_name) {
    // ".{stem}.~kaltmp{6}": a stem that is a container's name ends in the
    // extension; a shortened stem ends in a digest and tells nothing.
    constexpr std::size_t kTail = std::string_view(".~kaltmp").size() + 6;
    if (temp_name.size() < 1 + kTail) return true;
    return !temp_name.substr(1, temp_name.size() - 1 - kTail).ends_with(ENC_EXT);
}

void remove_leftovers_of(int dir, std::string_view target_name) noexcept {
    try {
        std::string plain(target_name), container;
        if (plain.size() > ENC_EXT.size() && plain.ends_with(ENC_EXT)) {
            container = plain;
            plain.resize(plain.size() - ENC_EXT.size());
        } else if (plain == ENC_EXT) {
            container = plain;
            plain.clear();
        } else {
            container = plain + std::string(ENC_EXT);
        }
        // A descriptor of its own for the listing, so the caller's keeps its position.
        const int list_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (list_fd < 0) return;
        DIR* d = ::fdopendir(list_fd);
        if (!d) {
            ::close(list_fd);
            return;
        }
        std::vector<std::pair<std::string, bool>> found;
        while (const dirent* e = ::readdir(d)) {
            const std::string_view n = e->d_name;
            if (!plain.empty() && is_temp_name_for(n, plain))
                found.emplace_back(n, true);
            else if (is_temp_name_for(n, container))
                found.emplace_back(n, false);
        }
        ::closedir(d);
        for (const auto& [name, plaintext] : found) remove_leftover_at(dir, name, plaintext);
    } catch (...) {
        // Out of memory: the leftovers stay for the next operation.
    }
}

}  // namespace kaldren
