/*
 * Lists a folder tree depth-first through descriptors and reopens its folders later on demand.
 * walk_tree opens the top folder once and records each sub-folder as an index with its parent's
 * index. It sorts every other entry into files or leftovers, and notes each folder it cannot open
 * or list in walk.errors. FolderCursor reaches any recorded folder by one openat from the folder
 * it holds when that is the parent, and otherwise from the root, one name at a time. walk_tree
 * itself lists through a FolderCursor.
 */
#include "access/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/constants.h"
#include "core/errors.h"
#include "core/text_format.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

// Means the cursor holds no folder; it is the same value FolderCursor starts with in current_.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// O_NOFOLLOW makes a name that is a link fail rather than be entered; an interrupted call is
// retried, and other failures return -1 with errno set.
int open_child(int parent, const std::string& name) {
    int fd;
    do {
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens folder `index` from the root, one component at a time. -1 with errno.
int open_from_root(const TreeWalk& walk, std::size_t index) {
    std::vector<std::size_t> chain;
    // Climbs parent indexes up to the root and collects them leaf first. For index 5 whose parent
    // is 2, whose parent is 0, the chain is {5, 2}, and the loop below opens 2 and then 5.
    for (std::size_t i = index; i != 0; i = walk.folders[i].parent) chain.push_back(i);
    // Duplicates the root so that replacing or destroying `current` never closes walk.root.
    UniqueFd current(::fcntl(walk.root.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) return -1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int next = open_child(current.get(), walk.folders[*it].name);
        if (next < 0) return -1;
        current = UniqueFd(next);
    }
    return current.release();
}

std::string error_line(const WalkFolder& folder, int err) {
    return escape_control_chars(folder.name) + ": " + std::strerror(err) + ": " +
           quoted_for_display(folder.path.string());
}

// Folder links get their own kind only so that they are neither entered nor taken as files.
enum class Kind { Folder, FolderLink, Other };

Kind kind_of(int dir, const dirent& e) {
    unsigned char type = e.d_type;
    struct stat st {};
    // Some file systems leave d_type unknown, so the entry is examined without following links. A
    // failed check counts as Other, so the entry is still taken and its operation reports it.
    if (type == DT_UNKNOWN) {
        if (::fstatat(dir, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Other;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return Kind::Folder;
    // A link counts as a folder link only when following it reaches a folder; a dangling link, or
    // one to a file, is taken like a file.
    if (type == DT_LNK && ::fstatat(dir, e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
        return Kind::FolderLink;
    return Kind::Other;
}

}  // namespace

int FolderCursor::open(std::size_t index) {
    // The folder already held is returned without any system call.
    if (index == current_ && fd_) return fd_.get();
    int fd;
    if (index == 0) {
        fd = ::fcntl(walk_.root.get(), F_DUPFD_CLOEXEC, 0);
    } else if (current_ != kNone && fd_ && walk_.folders[index].parent == current_) {
        fd = open_child(fd_.get(), walk_.folders[index].name);
    } else {
        fd = open_from_root(walk_, index);
    }
    // errno is saved first, because resetting fd_ may close a descriptor and change errno; the
    // cursor then forgets its folder, so the next call starts from the root.
    if (fd < 0) {
        const int err = errno;
        current_ = kNone;
        fd_ = UniqueFd();
        throw_system_error(err, walk_.folders[index].path);
    }
    fd_ = UniqueFd(fd);
    current_ = index;
    return fd;
}

TreeWalk walk_tree(const fs::path& folder, bool want_containers) {
    TreeWalk walk;
    walk.root_path = folder;
    // Unlike sub-folders, the top folder is opened through links; if it fails, the walk has no
    // folders, files or errors.
    const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return walk;
    walk.root = UniqueFd(root);
    // The root's parent is its own index 0, which ends the climb in open_from_root.
    walk.folders.push_back({0, folder.filename().string(), folder});

    FolderCursor cursor(walk);
    // Depth-first with an explicit stack, so a very deep tree cannot exhaust
    // the call stack; sub-folders are pushed in reverse to keep listing order.
    std::vector<std::size_t> stack{0};
    while (!stack.empty()) {
        const std::size_t index = stack.back();
        stack.pop_back();
        int dir;
        try {
            dir = cursor.open(index);
        } catch (const SystemError& e) {
            // A folder that cannot be opened gets one error line, and its whole subtree is
            // skipped.
            walk.errors.push_back(escape_control_chars(walk.folders[index].name) + ": " + e.what());
            continue;
        }
        // The listing gets a descriptor of its own; `dir` stays for the
        // sub-folders opened next.
        const int list_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // fdopendir takes over list_fd, so closedir closes it later.
        DIR* d = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
        if (!d) {
            walk.errors.push_back(error_line(walk.folders[index], errno));
            if (list_fd >= 0) ::close(list_fd);
            continue;
        }
        std::vector<std::size_t> subfolders;
        for (;;) {
            // errno is cleared so that a null from readdir can be told apart: end of listing or
            // read error.
            errno = 0;
            const dirent* e = ::readdir(d);
            if (!e) {
                if (errno != 0) walk.errors.push_back(error_line(walk.folders[index], errno));
                break;
            }
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const Kind kind = kind_of(dir, *e);
            if (kind == Kind::Folder) {
                // The index the new folder is about to receive.
                subfolders.push_back(walk.folders.size());
                walk.folders.push_back({index, name, walk.folders[index].path / name});
            } else if (kind == Kind::Other) {
                // Temporary names are checked first, so one ending in ENC_EXT still goes to
                // leftovers; folder links fall through both branches and are dropped.
                if (is_temp_name(name))
                    walk.leftovers.push_back({index, name});
                else if (name.ends_with(ENC_EXT) == want_containers)
                    walk.files.push_back({index, name});
            }
        }
        ::closedir(d);
        // Pushing in reverse makes the first-listed folder pop first: A, B are pushed as B, A, and
        // A is walked next.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) stack.push_back(*it);
    }
    return walk;
}

}  // namespace kaldren
