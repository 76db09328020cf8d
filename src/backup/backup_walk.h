#pragma once
#include <filesystem>
#include <vector>

namespace kaldren {

// Every file below `folder`, top-down: a folder's files in listing order,
// then its sub-folders in listing order. Links to folders are not entered
// (a link to a file is a file); folders that cannot be listed are skipped;
// the program's own temporary files are left out. Unlike the batch walker
// this one keeps containers and plain files alike, in one listing order.
std::vector<std::filesystem::path> collect_folder_files(const std::filesystem::path& folder);

}  // namespace kaldren
