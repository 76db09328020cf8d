#pragma once
// Whole folders as batches of single-file operations. A batch never stops at
// a failing file: it collects one "{name}: {message}" text per failure and
// reports how many files succeeded. Failed files stay where they were, so
// running the same batch again retries exactly them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/progress.h"

namespace kaldren {

struct FolderBatchResult {
    std::size_t count = 0;            // files that succeeded
    std::vector<std::string> errors;  // "{name}: {message}", in file order
};

// Called on the batch's thread before each file with (files already handled,
// files in the batch, the file's base name), and once more at the end with
// (total, total, ""). An exception thrown by it ends the batch.
using BatchProgress =
    std::function<void(std::size_t index, std::size_t total, const std::string& name)>;

// The files a batch over `folder` takes, in the order it takes them: walked
// top-down (a folder's files in listing order, then its sub-folders in
// listing order), links to folders not followed, unreadable folders skipped.
// `want_containers` selects names ending in ".kaldren" (case-sensitive);
// otherwise every other name. The program's own temporary files are never
// taken; when `leftovers` is given they are gathered there instead.
std::vector<std::filesystem::path> collect_batch_files(
    const std::filesystem::path& folder, bool want_containers,
    std::vector<std::filesystem::path>* leftovers = nullptr);

// Both batches first remove the temporary files that an interrupted earlier
// run left in the tree. Folders are walked and files reached by descriptor,
// so a tree deeper than PATH_MAX is handled whole; a sub-folder that cannot
// be listed, a link, a FIFO, socket or device each get an error text rather
// than being skipped in silence (links to folders are not followed).
//
// `on_bytes` (optional) follows the batch through its data: (bytes done,
// bytes of all its files as they were when it started), a failed file
// counting as done.
//
// Encrypts every file under `folder` whose name does not end in ".kaldren",
// each with the same password, limit, decoy and cipher. Never throws for a
// file's failure; a missing or unlistable folder yields (0, {}).
FolderBatchResult encrypt_folder(const std::filesystem::path& folder, std::string_view password,
                                 std::string_view usb_id, long long max_attempts,
                                 const std::optional<std::string>& duress_password = std::nullopt,
                                 std::span<const std::uint8_t> duress_data = {},
                                 const BatchProgress& on_progress = {}, int cipher_id = CIPHER_AES,
                                 const ByteProgress& on_bytes = {});

// Decrypts every ".kaldren" file under `folder` through the tracked
// decryption, so each file counts against its own limit and the cooldown.
FolderBatchResult decrypt_folder(const std::filesystem::path& folder, std::string_view password,
                                 std::string_view usb_id, const BatchProgress& on_progress = {},
                                 const ByteProgress& on_bytes = {});

}  // namespace kaldren
