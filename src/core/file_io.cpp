#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "core/errors.h"
#include "core/random.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {
constexpr std::string_view kTempMarker = ".~kaltmp";
}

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
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_errno(path);
        }
        if (r == 0) throw std::runtime_error("Unexpected end of file: '" + path.string() + "'");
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

void fsync_dir(const fs::path& dir) noexcept {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

Bytes read_file(const fs::path& path) {
    UniqueFd fd = open_or_throw(path, O_RDONLY);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw_errno(path);
    if (S_ISDIR(st.st_mode)) throw_system_error(EISDIR, path);
    Bytes out;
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

bool is_temp_name(std::string_view name) {
    // ".{target name}.~kaltmp{6 characters}"
    if (name.size() < 1 + kTempMarker.size() + 6 || name.front() != '.') return false;
    std::string_view head = name.substr(0, name.size() - 6);
    return head.ends_with(kTempMarker);
}

TempFile::TempFile(const fs::path& target, unsigned mode) : target_(target) {
    const fs::path dir = target.parent_path();
    const std::string base = "." + target.filename().string() + std::string(kTempMarker);
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0;; ++attempt) {
        std::uint8_t rnd[6];
        random_bytes(rnd);
        std::string suffix;
        for (std::uint8_t c : rnd) suffix += kAlphabet[c % 36];
        fs::path candidate = dir / (base + suffix);
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            path_ = std::move(candidate);
            fd_ = UniqueFd(fd);
            return;
        }
        if (errno != EEXIST || attempt > 100) throw_errno(errno == EEXIST ? candidate : target);
    }
}

TempFile::~TempFile() {
    if (!done_) discard();
}

void TempFile::commit() {
    fsync_or_throw(fd_.get(), path_);
    int fd = fd_.release();
    if (::close(fd) != 0) {
        int err = errno;
        discard();
        throw_system_error(err, target_);
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        discard();
        throw_system_error(err, target_);
    }
    done_ = true;
    fsync_dir(target_.parent_path());
}

void TempFile::keep() noexcept {
    done_ = true;
    fd_ = UniqueFd();
}

void TempFile::discard() noexcept {
    if (done_) return;
    done_ = true;
    fd_ = UniqueFd();
    ::unlink(path_.c_str());
}

fs::path move_aside(const fs::path& path) noexcept {
    try {
        TempFile placeholder(path, 0600);
        const fs::path aside = placeholder.path();
        if (::rename(path.c_str(), aside.c_str()) != 0) return path;
        placeholder.keep();
        fsync_dir(path.parent_path());
        return aside;
    } catch (...) {
        return path;
    }
}

void write_file_atomic(const fs::path& path, std::span<const std::uint8_t> data) {
    TempFile tmp(path);
    // Keep the permission bits of the file being replaced.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(tmp.fd(), st.st_mode & 07777);
    write_all(tmp.fd(), data.data(), data.size(), tmp.path());
    tmp.commit();
}

void write_file_atomic(const fs::path& path, std::string_view data) {
    write_file_atomic(path,
                      std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace kaldren
