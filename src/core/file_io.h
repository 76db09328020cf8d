#pragma once
// Small file primitives with the system's error messages, and the atomic
// replace that every rewrite of a state file or user file goes through.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kaldren {

using Bytes = std::vector<std::uint8_t>;

// An owned file descriptor, closed on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Opens with open(2); throws SystemError naming `path` on failure.
UniqueFd open_or_throw(const std::filesystem::path& path, int flags, unsigned mode = 0666);

// Reads exactly n bytes at offset; throws SystemError, or ContainerReadError-free
// std::runtime_error when the file is shorter than expected.
void pread_exact(int fd, void* buf, std::size_t n, std::uint64_t offset,
                 const std::filesystem::path& path);
void write_all(int fd, const void* buf, std::size_t n, const std::filesystem::path& path);
void pwrite_all(int fd, const void* buf, std::size_t n, std::uint64_t offset,
                const std::filesystem::path& path);
void fsync_or_throw(int fd, const std::filesystem::path& path);
// Flushes a folder's entries (a rename inside it) to the disk; errors ignored.
void fsync_dir(const std::filesystem::path& dir) noexcept;

Bytes read_file(const std::filesystem::path& path);
std::string read_text_file(const std::filesystem::path& path);

// Name of the temporary files the program writes beside a target while it
// builds a replacement for it. Batches and scans skip such names.
bool is_temp_name(std::string_view file_name);

// A new, empty temporary file in the folder of `target`, created O_EXCL with
// `mode` (less the umask). Removed on destruction unless commit() renamed it
// into place.
class TempFile {
  public:
    explicit TempFile(const std::filesystem::path& target, unsigned mode = 0666);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();
    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }
    // fsync, close, rename over the target and fsync the folder.
    void commit();
    // Closes and removes the temporary file now.
    void discard() noexcept;
    // Closes it and leaves it where it is.
    void keep() noexcept;

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    UniqueFd fd_;
    bool done_ = false;
};

// Renames `path` to a fresh temporary name in the same folder (flushed to the
// disk) and returns the new name, so a file that is about to be destroyed
// stops standing under its own name at once: a crash while it is overwritten
// then leaves a recognisable temporary file, never a damaged file under the
// user's name. Returns `path` unchanged when the rename is impossible.
std::filesystem::path move_aside(const std::filesystem::path& path) noexcept;

// Replaces `path` with `data` atomically: a concurrent reader sees either the
// old or the new content, and a crash leaves one of the two. Throws SystemError.
void write_file_atomic(const std::filesystem::path& path, std::string_view data);
void write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data);

}  // namespace kaldren
