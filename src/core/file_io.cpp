/*
 * POSIX file helpers that retry on EINTR and turn failed calls into SystemError through
 * throw_errno. UniqueFd owns one descriptor. HeldFile keeps a descriptor on a file's folder, which
 * require_same_folder later compares against the folder path by device and inode. TempFile creates
 * a hidden ".{stem}.~kaltmp{6 chars}" file beside its target, locks it with flock, and commit
 * renames it onto the target name. Its destructor removes the file unless commit or keep ran
 * first. write_file_atomic and move_aside build on TempFile, and is_temp_name / is_temp_name_for
 * recognise its names.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "core/digest.h"
#include "core/errors.h"
#include "core/random.h"
#include "core/text_format.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {
constexpr std::string_view kTempMarker = ".~kaltmp";
}

// The self check keeps a self-move from closing the descriptor it would then keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

// O_CLOEXEC is always added; `mode` matters only when `flags` contains O_CREAT.
UniqueFd open_or_throw(const fs::path& path, int flags, unsigned mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw_errno(path);
    return UniqueFd(fd);
}

void pread_exact(int fd, void* buf, std::size_t n, std::uint64_t offset, const fs::path& path) {
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        // pread at an explicit offset leaves the descriptor's file position alone; after a short
        // read the loop continues from the advanced offset.
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_errno(path);
        }
        // A file that ends before `n` bytes gives a plain runtime_error, not a SystemError.
        if (r == 0)
            throw std::runtime_error("Unexpected end of file: " +
                                     quoted_for_display(path.string()));
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += static_cast<std::uint64_t>(r);
    }
}

void write_all(int fd, const void* buf, std::size_t n, const fs::path& path) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw_errno(path);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void pwrite_all(int fd, const void* buf, std::size_t n, std::uint64_t offset,
                const fs::path& path) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            throw_errno(path);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += static_cast<std::uint64_t>(w);
    }
}

void fsync_or_throw(int fd, const fs::path& path) {
    if (::fsync(fd) != 0) throw_errno(path);
}

Bytes read_file(const fs::path& path) {
    UniqueFd fd = open_or_throw(path, O_RDONLY);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw_errno(path);
    if (S_ISDIR(st.st_mode)) throw_system_error(EISDIR, path);
    Bytes out;
    // The size only sizes the buffer; reading goes on to the real end of file, so a file that
    // changes while read yields what was actually read.
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(fd.get(), buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_errno(path);
        }
        if (r == 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

std::string read_text_file(const fs::path& path) {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

fs::path FileRef::sibling(std::string_view other) const {
    return path.parent_path() / std::string(other);
}

namespace {

// A folder for an operation: readable so that its leftovers can be listed
// and its entries flushed; a folder the user may enter but not list still
// serves for everything else.
int open_folder(const fs::path& dir) {
    // A bare name such as "a.txt" has an empty parent path, which means the current folder.
    const char* p = dir.empty() ? "." : dir.c_str();
    int fd;
    do {
        fd = ::open(p, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // An O_PATH descriptor still serves *at calls and fstat, but the folder cannot be listed
    // through it.
    if (fd < 0 && errno == EACCES) fd = ::open(p, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

}  // namespace

HeldFile::HeldFile(const fs::path& path) {
    const std::string name = path.filename().string();
    // A path ending in "/", such as "dir/", has an empty filename and is refused here.
    if (name.empty() || name == "." || name == "..") throw_system_error(EISDIR, path);
    fs::path folder = path.parent_path();
    const int fd = open_folder(folder);
    if (fd < 0) throw_errno(path);
    dir_ = UniqueFd(fd);
    // "." replaces the empty folder only after opening, so anchor_path can be stat'ed again later.
    if (folder.empty()) folder = ".";
    ref_.dir = fd;
    ref_.name = name;
    ref_.path = path;
    ref_.anchor_dir = fd;
    ref_.anchor_path = std::move(folder);
}

void require_same_folder(const FileRef& file) {
    // A FileRef without an anchor folder always passes the check.
    if (file.anchor_dir < 0) return;
    struct stat held {
    }, now{};
    if (::fstat(file.anchor_dir, &held) == 0 && ::stat(file.anchor_path.c_str(), &now) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino)
        return;
    throw RefusedError(quoted_for_display(file.anchor_path.string()) +
                       " is no longer the folder this operation started in (was the drive "
                       "unmounted or the folder moved?). The operation was stopped; " +
                       quoted_for_display(file.path.string()) + " is unchanged.");
}

// Returns 0 or an errno value and never throws, trying in turn renameat2 with RENAME_NOREPLACE, a
// hard link followed by an unlink, and a check followed by a plain rename.
int rename_noreplace_at(int dir, const char* from, const char* to) noexcept {
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    // These errors mean the flag or call is unsupported; any other error, such as EEXIST, is
    // returned unchanged.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // The file system cannot rename without replacing: a hard link fails
    // when the name is taken, and the old name then goes.
    if (::linkat(dir, from, dir, to, 0) == 0) {
        ::unlinkat(dir, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // Nor hard links (FAT): look, then rename. Only another process racing
    // for the very same name in this instant could slip in between.
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW counts a dangling symbolic link at `to` as a taken name.
    if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(dir, from, dir, to) == 0 ? 0 : errno;
}

namespace {

constexpr std::size_t kSuffixLength = 6;
// ".{stem}.~kaltmp{suffix}" fits in one name of the file system.
constexpr std::size_t kStemMax = NAME_MAX - 1 - kTempMarker.size() - kSuffixLength;
constexpr std::size_t kDigestChars = 8;

// With NAME_MAX at 255 and the 8-byte marker, kStemMax is 255-1-8-6 = 240. A 300-byte name keeps
// at most 231 bytes, then "~" and 8 hex digits: 240 bytes at most.
std::string temp_stem(std::string_view target) {
    if (target.size() <= kStemMax) return std::string(target);
    // A prefix cut at a character boundary, "~" and the start of the whole
    // name's digest: still readable, and distinct for names that share the prefix.
    std::size_t keep = kStemMax - 1 - kDigestChars;
    while (keep > 0 && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) --keep;
    return std::string(target.substr(0, keep)) + "~" + sha256_hex(target).substr(0, kDigestChars);
}

// Matches the alphabet create() draws from: lowercase letters and digits.
bool is_suffix_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_temp_name(std::string_view name) {
    // 15 bytes is the shortest possible name: a dot, the marker and the suffix with an empty stem.
    if (name.size() < 1 + kTempMarker.size() + kSuffixLength || name.front() != '.') return false;
    for (char c : name.substr(name.size() - kSuffixLength))
        if (!is_suffix_char(c)) return false;
    return name.substr(0, name.size() - kSuffixLength).ends_with(kTempMarker);
}

bool is_temp_name_for(std::string_view name, std::string_view target) {
    if (!is_temp_name(name)) return false;
    // The stem lies between the leading dot and the marker. Comparing it with temp_stem(target)
    // makes a long target match its shortened form.
    const std::string_view stem =
        name.substr(1, name.size() - 1 - kTempMarker.size() - kSuffixLength);
    return stem == temp_stem(target);
}

// This constructor owns the folder descriptor. The other one borrows `dir`, which must stay open
// for the TempFile's lifetime.
TempFile::TempFile(const fs::path& target, unsigned mode)
    : target_name_(target.filename().string()), target_path_(target) {
    const int fd = open_folder(target.parent_path());
    if (fd < 0) throw_errno(target);
    owned_dir_ = UniqueFd(fd);
    dir_ = fd;
    create(mode);
}

TempFile::TempFile(int dir, std::string target_name, fs::path target_path, unsigned mode)
    : dir_(dir), target_name_(std::move(target_name)), target_path_(std::move(target_path)) {
    create(mode);
}

void TempFile::create(unsigned mode) {
    const std::string base = "." + temp_stem(target_name_) + std::string(kTempMarker);
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0;; ++attempt) {
        std::uint8_t rnd[kSuffixLength];
        random_bytes(rnd);
        std::string candidate = base;
        for (std::uint8_t c : rnd) candidate += kAlphabet[c % 36];
        // O_EXCL fails with EEXIST on a name that is already taken, and the loop draws a new
        // suffix. O_NOFOLLOW refuses a symbolic link at the candidate name.
        const int fd = ::openat(dir_, candidate.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Marks the file as in use. Should a clean-up have seized the new
            // file first, it removes it; this one takes another name.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                ::close(fd);
                if (attempt > 100) throw_system_error(EWOULDBLOCK, target_path_);
                continue;
            }
            fd_ = UniqueFd(fd);
            name_ = std::move(candidate);
            path_ = target_path_.parent_path() / name_;
            return;
        }
        // Any error other than EEXIST throws at once. After more than 100 collisions, the last
        // candidate's path is reported.
        if (errno != EEXIST || attempt > 100)
            throw_errno(errno == EEXIST ? target_path_.parent_path() / candidate : target_path_);
    }
}

TempFile::~TempFile() {
    if (!done_) discard();
}

void TempFile::commit(Replace replace, bool sync) {
    // Syncing before the rename keeps the target name from ever pointing at unwritten data. The
    // folder sync afterwards makes the rename itself durable, and its result is ignored because
    // the rename already happened.
    if (sync) fsync_or_throw(fd_.get(), path_);
    // Renamed while still open and locked: a clean-up that waits for the
    // lock finds the temporary name gone afterwards.
    const int err =
        replace == Replace::Allow
            ? (::renameat(dir_, name_.c_str(), dir_, target_name_.c_str()) == 0 ? 0 : errno)
            : rename_noreplace_at(dir_, name_.c_str(), target_name_.c_str());
    // done_ stays false on failure, so the destructor unlinks the temporary file.
    if (err != 0) throw_system_error(err, target_path_);
    done_ = true;
    if (sync) ::fsync(dir_);
    // Closing the descriptor also releases the flock taken in create().
    fd_ = UniqueFd();
}

// The name stays on disk and the destructor leaves it alone; move_aside relies on this.
void TempFile::keep() noexcept {
    done_ = true;
    fd_ = UniqueFd();
}

void TempFile::discard() noexcept {
    if (done_) return;
    // done_ is set first, so a second discard or the destructor does nothing.
    done_ = true;
    fd_ = UniqueFd();
    ::unlinkat(dir_, name_.c_str(), 0);
}

// A placeholder reserves a fresh temporary name, then `name` is renamed onto it, replacing the
// placeholder. Returns the new name, or nullopt with `name` left in place.
std::optional<std::string> move_aside(int dir, const std::string& name) noexcept {
    try {
        TempFile placeholder(dir, name, fs::path(name), 0600);
        std::string aside = placeholder.name();
        if (::renameat(dir, name.c_str(), dir, aside.c_str()) != 0) return std::nullopt;
        // Without keep, the destructor would unlink what is now the moved file.
        placeholder.keep();
        ::fsync(dir);
        return aside;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> read_regular_text_file(const fs::path& path) {
    int fd;
    do {
        // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK lets opening a FIFO return
        // at once, so the S_ISREG check below can reject it.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO) return std::nullopt;  // a link, a socket
        throw_errno(path);
    }
    UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw_errno(path);
    // Folders, FIFOs and devices yield nullopt rather than an error.
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_errno(path);
        }
        if (r == 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
}

void write_file_atomic(const fs::path& path, std::span<const std::uint8_t> data,
                       Durability durability) {
    // State files are private whatever mode an older version of them had.
    TempFile tmp(path, 0600);
    write_all(tmp.fd(), data.data(), data.size(), tmp.path());
    // Replace::Allow renames over any existing file. Readers see either the old or the new
    // content, and Durability::synced adds file and folder syncs.
    tmp.commit(TempFile::Replace::Allow, durability == Durability::synced);
}

void write_file_atomic(const fs::path& path, std::string_view data, Durability durability) {
    write_file_atomic(path,
                      std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                      durability);
}

}  // namespace kaldren
