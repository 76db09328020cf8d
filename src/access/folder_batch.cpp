#include "access/folder_batch.h"

#include <exception>
#include <system_error>
#include <utility>

#include "access/attempts.h"
#include "core/file_io.h"
#include "core/text_format.h"
#include "engine/file_ops.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

bool is_container_name(std::string_view name) {
    return name.ends_with(ENC_EXT);
}

// One folder's listing, split into files and sub-folders in listing order.
// Returns false when the folder cannot be listed (completely).
bool list_folder(const fs::path& dir, std::vector<fs::path>& files,
                 std::vector<fs::path>& subdirs) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        std::error_code type_ec;
        // Like a directory listing a user sees: a link to a folder sits with
        // the folders (and is not entered), a link to a file with the files.
        if (it->is_directory(type_ec)) {
            std::error_code link_ec;
            if (!it->is_symlink(link_ec)) subdirs.push_back(it->path());
        } else {
            files.push_back(it->path());
        }
    }
    return !ec;
}

template <class Operation>
FolderBatchResult run_batch(const std::vector<fs::path>& files, const BatchProgress& on_progress,
                            Operation&& operation) {
    FolderBatchResult result;
    const std::size_t total = files.size();
    for (std::size_t i = 0; i < total; ++i) {
        const std::string name = files[i].filename().string();
        if (on_progress) on_progress(i, total, name);
        try {
            operation(files[i]);
            ++result.count;
        } catch (const std::exception& e) {
            // Error lines are shown with their line breaks; the name's own
            // are escaped so that it cannot start a line of its own.
            result.errors.push_back(escape_control_chars(name) + ": " + e.what());
        } catch (...) {
            result.errors.push_back(escape_control_chars(name) + ": unknown error");
        }
    }
    if (on_progress) on_progress(total, total, "");
    return result;
}

// Temporary files left by an earlier run that was interrupted. Each one is
// redundant by construction (a result is renamed into place before its input
// is moved aside), but may hold plaintext, so it is overwritten, not just unlinked.
void remove_leftovers(const std::vector<fs::path>& leftovers) {
    for (const fs::path& p : leftovers) secure_delete(p);
}

}  // namespace

std::vector<fs::path> collect_batch_files(const fs::path& folder, bool want_containers,
                                          std::vector<fs::path>* leftovers) {
    std::vector<fs::path> selected;
    // Depth-first with an explicit stack, so a very deep tree cannot exhaust
    // the call stack; sub-folders are pushed in reverse to keep listing order.
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
        fs::path dir = std::move(stack.back());
        stack.pop_back();
        std::vector<fs::path> files, subdirs;
        if (!list_folder(dir, files, subdirs)) continue;
        for (fs::path& f : files) {
            const std::string name = f.filename().string();
            // Leftovers of an interrupted write are never user files.
            if (is_temp_name(name)) {
                if (leftovers) leftovers->push_back(std::move(f));
                continue;
            }
            if (is_container_name(name) == want_containers) selected.push_back(std::move(f));
        }
        for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    return selected;
}

FolderBatchResult encrypt_folder(const fs::path& folder, std::string_view password,
                                 std::string_view usb_id, long long max_attempts,
                                 const std::optional<std::string>& duress_password,
                                 std::span<const std::uint8_t> duress_data,
                                 const BatchProgress& on_progress, int cipher_id) {
    // The list is fixed before the first file, so the containers the batch
    // writes are not picked up again.
    std::vector<fs::path> leftovers;
    const std::vector<fs::path> files = collect_batch_files(folder, false, &leftovers);
    remove_leftovers(leftovers);
    return run_batch(files, on_progress, [&](const fs::path& file) {
        encrypt_file(file, password, usb_id, max_attempts, duress_password, duress_data, cipher_id);
    });
}

FolderBatchResult decrypt_folder(const fs::path& folder, std::string_view password,
                                 std::string_view usb_id, const BatchProgress& on_progress) {
    std::vector<fs::path> leftovers;
    const std::vector<fs::path> files = collect_batch_files(folder, true, &leftovers);
    remove_leftovers(leftovers);
    return run_batch(files, on_progress, [&](const fs::path& file) {
        _attempt_decrypt_with_tracking(file, password, usb_id);
    });
}

}  // namespace kaldren
