#pragma once
// Small file primitives with the system's error messages, and the atomic
// replace that every rewrite of a state file or user file goes through.
#include <cstdint>
#include <filesystem>
#include <optional>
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

Bytes read_file(const std::filesystem::path& path);
std::string read_text_file(const std::filesystem::path& path);

// A file named relative to a folder the caller holds open, so that every
// step of an operation (create, rename, move aside, delete) happens in that
// one folder even when its path comes to lead elsewhere meanwhile (a drive
// unmounted, a folder renamed). Folders deeper than PATH_MAX are reached
// this way too.
struct FileRef {
    int dir = -1;                // the open folder (borrowed)
    std::string name;            // one path component in it
    std::filesystem::path path;  // the same file as a path, for messages and attempt slots
    // A folder whose path must still lead to the same folder before a result
    // is put in place: the file's own folder, or the root of a batch. -1: none.
    int anchor_dir = -1;
    std::filesystem::path anchor_path;

    // Another name in the same folder, as a path.
    std::filesystem::path sibling(std::string_view other) const;
};

// The folder of `path`, opened once, and the name in it. Throws SystemError
// (naming `path`) when the folder cannot be opened, and EISDIR for a path
// without a file name ("dir/", ".", "..").
class HeldFile {
  public:
    explicit HeldFile(const std::filesystem::path& path);
    const FileRef& ref() const { return ref_; }

  private:
    UniqueFd dir_;
    FileRef ref_;
};

// Throws RefusedError when `file.anchor_path` no longer leads to the folder
// `file.anchor_dir` holds: the drive was unmounted or the folder moved while
// the operation ran, and a result put in place now would land where the user
// cannot find it.
void require_same_folder(const FileRef& file);

// Renames `from` to `to` in the folder `dir` without ever replacing a file
// at `to`: renameat2 with RENAME_NOREPLACE, or where the file system lacks
// it, a hard link and an unlink. Returns 0 or the errno value (EEXIST when
// `to` exists).
int rename_noreplace_at(int dir, const char* from, const char* to) noexcept;

// Names of the temporary files the program writes beside a target while it
// builds a replacement for it: ".{stem}.~kaltmp{6 of [a-z0-9]}", where the
// stem is the target's name, or for a name too long to take 15 more bytes, a
// prefix of it and a digest of the whole name. Batches and scans skip them.
bool is_temp_name(std::string_view file_name);
// Whether `file_name` is a temporary name made for the target `target_name`.
bool is_temp_name_for(std::string_view file_name, std::string_view target_name);

// A new, empty temporary file in the folder of a target, created O_EXCL with
// `mode` (less the umask) and locked (flock) while it is open, so that a
// clean-up in another process can tell it from the leftover of an operation
// that died. Removed on destruction unless commit() put it in place.
class TempFile {
  public:
    enum class Replace { Allow, Refuse };
    // In the folder of `target`, which is opened here.
    explicit TempFile(const std::filesystem::path& target, unsigned mode = 0600);
    // In the open folder `dir`, for the target `target_name` there.
    TempFile(int dir, std::string target_name, std::filesystem::path target_path,
             unsigned mode = 0600);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();
    int fd() const { return fd_.get(); }
    int dir() const { return dir_; }
    const std::string& name() const { return name_; }
    const std::filesystem::path& path() const { return path_; }
    // fsync, rename onto the target (or with Replace::Refuse, only when no
    // file of that name exists: SystemError EEXIST otherwise), fsync the
    // folder, close. On failure the temporary file stays open and in place.
    // Without `sync`, neither fsync: the rename still replaces the target
    // whole for every reader, but a crash may lose the change.
    void commit(Replace replace = Replace::Allow, bool sync = true);
    // Closes and removes the temporary file now.
    void discard() noexcept;
    // Closes it and leaves it where it is.
    void keep() noexcept;

  private:
    void create(unsigned mode);

    UniqueFd owned_dir_;
    int dir_ = -1;
    std::string target_name_;
    std::filesystem::path target_path_;
    std::string name_;
    std::filesystem::path path_;
    UniqueFd fd_;
    bool done_ = false;
};

// Renames `name` in `dir` to a fresh temporary name in the same folder
// (flushed to the disk) and returns the new name, so a file that is about to
// be destroyed stops standing under its own name at once: a crash while it
// is overwritten then leaves a recognisable temporary file, never a damaged
// file under the user's name. Nothing when the rename is impossible.
std::optional<std::string> move_aside(int dir, const std::string& name) noexcept;

// The content of a file that must be a regular file; nothing when it is
// anything else (a link, a FIFO, a device: opened without following or
// blocking). Throws SystemError when it cannot be opened or read.
std::optional<std::string> read_regular_text_file(const std::filesystem::path& path);

// How far a rewrite of a file must have reached the disk when it returns.
enum class Durability {
    synced,       // flushed: a crash afterwards keeps the new content
    best_effort,  // not flushed, for records that may fall back to defaults
                  // (statistics): a crash may lose the change or, on some
                  // file systems, leave the file empty
};

// Replaces `path` with `data` atomically: a concurrent reader sees either the
// old or the new content, and (synced) a crash leaves one of the two. Throws
// SystemError.
void write_file_atomic(const std::filesystem::path& path, std::string_view data,
                       Durability durability = Durability::synced);
void write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                       Durability durability = Durability::synced);

}  // namespace kaldren
