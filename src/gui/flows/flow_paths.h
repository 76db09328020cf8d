#pragma once
// Paths as the flows hand them between the interface and the engine, and
// names and messages as the flows show them. A name shown on the console, in
// a progress window or in an alert is the user's own text: its control
// characters are escaped, so that a file name cannot start a line of its own
// or send control sequences to whoever shows it.
#include <QString>

#include <filesystem>
#include <string_view>

namespace kaldren {

// A path given by the interface (a chooser, a drop), as the file system
// sees it; a trailing "/" of a folder is dropped, so that its name is its last
// component.
std::filesystem::path to_fs_path(const QString& path);

// The base name of `path`, escaped for showing.
QString shown_name(const std::filesystem::path& path);
// A message of the engine for showing: its line breaks kept (messages may
// span lines), every other control character escaped.
QString shown_message(std::string_view message);

// The name ends in ".kaldren" (case counts).
bool has_enc_ext(const std::filesystem::path& path);

// What the path names at this moment, links followed; a path that cannot
// be examined names nothing.
bool path_exists(const std::filesystem::path& path);
bool is_folder(const std::filesystem::path& path);
bool is_regular(const std::filesystem::path& path);

}  // namespace kaldren
