/*
 * Opens a user's file for reading only if it is a regular file with a single link and not a
 * symbolic link. The name is checked with fstatat before opening and the descriptor with fstat
 * after, so a file swapped in between is still caught. Also refuses output names that already
 * exist or are too long, and wraps a target path in a HeldFile after running remove_leftovers_of
 * on its directory and name.
 */
#include "engine/user_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/text_format.h"
#include "engine/secure_delete.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

std::string quoted(const fs::path& p) {
    return quoted_for_display(p.string());
}

const char* special_kind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

[[noreturn]] void refuse_link(const FileRef& file) {
    throw RefusedError(quoted(file.path) +
                       " is a symbolic link. KALDREN never works through a link; choose the "
                       "file it points to instead.");
}

// Order matters: a link is refused as a link and a directory gets EISDIR before the generic
// non-regular refusal, so only regular files reach the hard-link count.
void refuse_unless_plain(const FileRef& file, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) refuse_link(file);
    if (S_ISDIR(st.st_mode)) throw_system_error(EISDIR, file.path);
    if (!S_ISREG(st.st_mode))
        throw RefusedError(quoted(file.path) + " is " + special_kind(st.st_mode) +
                           ", not a regular file; only regular files can be encrypted or "
                           "decrypted.");
    if (st.st_nlink > 1)
        throw RefusedError(quoted(file.path) + " has " + std::to_string(st.st_nlink) +
                           " hard links. Remove the other links first: wiping this name would "
                           "erase the file under every name.");
}

}  // namespace

OpenedFile open_user_file(const FileRef& file) {
    OpenedFile out;
    if (::fstatat(file.dir, file.name.c_str(), &out.st, AT_SYMLINK_NOFOLLOW) != 0)
        throw_errno(file.path);
    refuse_unless_plain(file, out.st);
    int fd;
    // The open is retried while a signal interrupts it. O_NOFOLLOW turns a link that appeared
    // after the fstatat into ELOOP, which is refused below as a link. O_NONBLOCK keeps the open of
    // a FIFO from waiting for a writer.
    do {
        fd = ::openat(file.dir, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP) refuse_link(file);
        throw_errno(file.path);
    }
    out.fd = UniqueFd(fd);
    // The name may have been given to something else since it was examined.
    if (::fstat(fd, &out.st) != 0) throw_errno(file.path);
    refuse_unless_plain(file, out.st);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return out;
}

std::string existing_file_message(const fs::path& existing) {
    return quoted(existing) +
           " already exists. Move or rename it first: KALDREN never replaces an existing file.";
}

void refuse_existing_output(const FileRef& file, const std::string& out_name) {
    struct stat st {};
    if (::fstatat(file.dir, out_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        throw RefusedError(existing_file_message(file.sibling(out_name)));
    // errno is read only after fstatat failed. ENOENT is the one result that returns normally; any
    // other failure is thrown against the sibling path.
    if (errno == ENAMETOOLONG)
        throw RefusedError("The name " + quoted_for_display(out_name) +
                           " would be longer than the file system allows. Shorten the name of " +
                           quoted(file.path) + " first.");
    if (errno != ENOENT) throw_errno(file.sibling(out_name));
}

HeldFile open_target(const fs::path& path) {
    HeldFile held(path);
    remove_leftovers_of(held.ref().dir, held.ref().name);
    return held;
}

}  // namespace kaldren
