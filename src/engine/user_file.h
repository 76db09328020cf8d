#pragma once
// Opening the file an encryption or decryption works on, and the checks
// that keep such an operation from destroying or exposing anything the user
// did not name.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/file_io.h"

namespace kaldren {

struct OpenedFile {
    UniqueFd fd;
    struct stat st {};
};

// Opens a file that the operation destroys afterwards, for reading. Refuses
// (RefusedError) a symbolic link, a FIFO, socket or device (never opened, and
// never opened blocking should one appear at the name meanwhile), and a file
// with other hard links, whose content a wipe would erase under every name;
// a folder fails with EISDIR and every other failure with a SystemError.
OpenedFile open_user_file(const FileRef& file);

// Refuses (RefusedError, naming it) when something already stands at
// `out_name` beside `file`, or when that name is too long for the file system.
void refuse_existing_output(const FileRef& file, const std::string& out_name);

// The message for a result whose name is taken.
std::string existing_file_message(const std::filesystem::path& existing);

// The folder of `path`, opened once, with the leftovers of interrupted
// earlier operations on this name removed first.
HeldFile open_target(const std::filesystem::path& path);

}  // namespace kaldren
