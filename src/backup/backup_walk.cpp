#include "backup/backup_walk.h"

#include <string>
#include <system_error>

#include "core/file_io.h"

namespace fs = std::filesystem;

namespace kaldren {

std::vector<fs::path> collect_folder_files(const fs::path& folder) {
    std::vector<fs::path> selected;
    // An explicit stack instead of recursion, so a very deep tree cannot
    // exhaust the call stack; sub-folders go on it in reverse so that they
    // come off in listing order.
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
        const fs::path dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) continue;
        std::vector<fs::path> files, subdirs;
        bool listed = true;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                listed = false;
                break;
            }
            std::error_code type_ec;
            if (it->is_directory(type_ec)) {
                std::error_code link_ec;
                if (!it->is_symlink(link_ec)) subdirs.push_back(it->path());
            } else if (!is_temp_name(it->path().filename().string())) {
                files.push_back(it->path());
            }
        }
        if (!listed || ec) continue;
        for (fs::path& f : files) selected.push_back(std::move(f));
        for (auto r = subdirs.rbegin(); r != subdirs.rend(); ++r) stack.push_back(std::move(*r));
    }
    return selected;
}

}  // namespace kaldren
