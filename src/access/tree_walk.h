#pragma once
// The walk of a folder tree that a batch works through. Folders are opened
// by descriptor, one component at a time and never through a link, so a
// tree deeper than PATH_MAX is walked whole and a folder swapped for a link
// meanwhile is not entered.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_io.h"

namespace kaldren {

struct WalkFolder {
    std::size_t parent = 0;      // index of the folder it is in (itself for the root)
    std::string name;            // its name there
    std::filesystem::path path;  // for messages
};

struct WalkEntry {
    std::size_t folder = 0;  // index into TreeWalk::folders
    std::string name;
};

struct TreeWalk {
    UniqueFd root;  // the top folder, held for the whole batch
    std::filesystem::path root_path;
    std::vector<WalkFolder> folders;   // [0] is the root
    std::vector<WalkEntry> files;      // selected, in batch order
    std::vector<WalkEntry> leftovers;  // the program's own temporary files
    // "{name}: {message}" for each sub-folder that could not be opened or
    // listed to the end, in walk order.
    std::vector<std::string> errors;

    std::filesystem::path path_of(const WalkEntry& e) const {
        return folders[e.folder].path / e.name;
    }
};

// Walks `folder` top-down: a folder's entries in listing order, then its
// sub-folders, each the same way. Links to folders are not followed. An
// entry that is not a folder is taken when its name ends in ".kaldren"
// (case-sensitive) exactly when `want_containers`; links, FIFOs, sockets
// and devices are taken like files (the operation refuses them with a
// message). The program's temporary files go to `leftovers` instead. A
// top folder that cannot be opened yields an empty walk.
TreeWalk walk_tree(const std::filesystem::path& folder, bool want_containers);

// Opens the folders of a walk one at a time, relative to its root; the
// folder last opened stays open, so a run of files in one folder (and a
// folder just below it) costs one open.
class FolderCursor {
  public:
    explicit FolderCursor(const TreeWalk& walk) : walk_(walk) {}
    // The open folder `index`, valid until the next call. Throws SystemError
    // naming the folder when it cannot be opened.
    int open(std::size_t index);

  private:
    const TreeWalk& walk_;
    std::size_t current_ = static_cast<std::size_t>(-1);
    UniqueFd fd_;
};

}  // namespace kaldren
