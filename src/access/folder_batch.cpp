#include "access/folder_batch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <exception>
#include <utility>

#include "access/attempts.h"
#include "access/tree_walk.h"
#include "core/file_io.h"
#include "core/text_format.h"
#include "engine/file_ops.h"
#include "engine/secure_delete.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

// The sizes of the batch's files as it starts (0 for what cannot be
// examined), for a display of the bytes done.
std::vector<std::uint64_t> file_sizes(const TreeWalk& walk) {
    std::vector<std::uint64_t> sizes(walk.files.size(), 0);
    FolderCursor cursor(walk);
    for (std::size_t i = 0; i < walk.files.size(); ++i) {
        try {
            struct stat st {};
            if (::fstatat(cursor.open(walk.files[i].folder), walk.files[i].name.c_str(), &st,
                          AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode))
                sizes[i] = static_cast<std::uint64_t>(st.st_size);
        } catch (const std::exception&) {
        }
    }
    return sizes;
}

void report(const ByteProgress& on_bytes, std::uint64_t done, std::uint64_t total) noexcept {
    try {
        on_bytes(done, total);
    } catch (...) {
    }
}

template <class Operation>
FolderBatchResult run_batch(const TreeWalk& walk, const BatchProgress& on_progress,
                            const ByteProgress& on_bytes, Operation&& operation) {
    FolderBatchResult result;
    // Sub-folders that could not be listed come first: their files were
    // never seen, so they have no place among the files.
    result.errors = walk.errors;
    FolderCursor cursor(walk);
    const std::size_t total = walk.files.size();
    std::vector<std::uint64_t> sizes;
    std::uint64_t bytes_total = 0, bytes_before = 0;
    if (on_bytes) {
        sizes = file_sizes(walk);
        for (std::uint64_t n : sizes) bytes_total += n;
    }
    // Each file's progress, as part of the whole batch's.
    ByteProgress file_bytes;
    std::uint64_t file_size = 0;
    if (on_bytes)
        file_bytes = [&](std::uint64_t done, std::uint64_t) {
            report(on_bytes, bytes_before + std::min(done, file_size), bytes_total);
        };
    for (std::size_t i = 0; i < total; ++i) {
        const WalkEntry& entry = walk.files[i];
        const std::string& name = entry.name;
        if (on_progress) on_progress(i, total, name);
        if (on_bytes) file_size = sizes[i];
        try {
            FileRef file;
            file.dir = cursor.open(entry.folder);
            file.name = name;
            file.path = walk.path_of(entry);
            // Results are put in place only while the batch's folder is
            // still the one it started in (a drive unmounted meanwhile).
            file.anchor_dir = walk.root.get();
            file.anchor_path = walk.root_path;
            operation(file, file_bytes);
            ++result.count;
        } catch (const std::exception& e) {
            // Error lines are shown with their line breaks; the name's own
            // are escaped so that it cannot start a line of its own.
            result.errors.push_back(escape_control_chars(name) + ": " + e.what());
        } catch (...) {
            result.errors.push_back(escape_control_chars(name) + ": unknown error");
        }
        if (on_bytes) report(on_bytes, bytes_before += file_size, bytes_total);
    }
    if (on_progress) on_progress(total, total, "");
    return result;
}

// Temporary files left by an earlier run that was interrupted. Each one is
// redundant by construction (a result is renamed into place before its input
// is moved aside), but may hold plaintext, so it is overwritten, not just
// unlinked. Only regular files of this user with one link are touched; a
// link or anything else that merely carries such a name stays.
void remove_leftovers(const TreeWalk& walk) {
    FolderCursor cursor(walk);
    for (const WalkEntry& e : walk.leftovers) {
        try {
            remove_leftover_at(cursor.open(e.folder), e.name, leftover_holds_plaintext(e.name));
        } catch (const std::exception&) {
            // The folder went away; so did its leftovers.
        }
    }
}

}  // namespace

std::vector<fs::path> collect_batch_files(const fs::path& folder, bool want_containers,
                                          std::vector<fs::path>* leftovers) {
    const TreeWalk walk = walk_tree(folder, want_containers);
    std::vector<fs::path> selected;
    selected.reserve(walk.files.size());
    for (const WalkEntry& e : walk.files) selected.push_back(walk.path_of(e));
    if (leftovers)
        for (const WalkEntry& e : walk.leftovers) leftovers->push_back(walk.path_of(e));
    return selected;
}

FolderBatchResult encrypt_folder(const fs::path& folder, std::string_view password,
                                 std::string_view usb_id, long long max_attempts,
                                 const std::optional<std::string>& duress_password,
                                 std::span<const std::uint8_t> duress_data,
                                 const BatchProgress& on_progress, int cipher_id,
                                 const ByteProgress& on_bytes) {
    // The list is fixed before the first file, so the containers the batch
    // writes are not picked up again.
    const TreeWalk walk = walk_tree(folder, false);
    remove_leftovers(walk);
    return run_batch(walk, on_progress, on_bytes,
                     [&](const FileRef& file, const ByteProgress& file_bytes) {
                         encrypt_file(file, password, usb_id, max_attempts, duress_password,
                                      duress_data, cipher_id, file_bytes);
                     });
}

FolderBatchResult decrypt_folder(const fs::path& folder, std::string_view password,
                                 std::string_view usb_id, const BatchProgress& on_progress,
                                 const ByteProgress& on_bytes) {
    const TreeWalk walk = walk_tree(folder, true);
    remove_leftovers(walk);
    return run_batch(walk, on_progress, on_bytes,
                     [&](const FileRef& file, const ByteProgress& file_bytes) {
                         _attempt_decrypt_with_tracking(file, password, usb_id, file_bytes);
                     });
}

}  // namespace kaldren
