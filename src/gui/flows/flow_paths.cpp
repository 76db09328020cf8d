/*
 * Converts interface paths to std::filesystem paths and escapes names and engine messages for
 * display. It also answers the extension and existence questions the flows ask. The existence
 * checks use error_code overloads, so a failure reads as false instead of throwing.
 */
#include "gui/flows/flow_paths.h"

#include <QFile>

#include <system_error>

#include "core/constants.h"
#include "core/text_format.h"

namespace kaldren {

namespace fs = std::filesystem;

// For example, "/home/u/dir/" becomes "/home/u/dir". A lone "/" stays "/" because at least one
// character is always kept.
fs::path to_fs_path(const QString& path) {
    std::string s = QFile::encodeName(path).toStdString();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

QString shown_name(const fs::path& path) {
    return QString::fromStdString(escape_control_chars(path.filename().string()));
}

QString shown_message(std::string_view message) {
    return QString::fromStdString(escape_control_chars(message, LineFeeds::keep));
}

// A plain suffix compare of the final component only, so a folder named x.kaldren matches too.
bool has_enc_ext(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.size() >= ENC_EXT.size() &&
           std::string_view(name).substr(name.size() - ENC_EXT.size()) == ENC_EXT;
}

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace kaldren
