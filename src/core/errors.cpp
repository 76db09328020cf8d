#include "core/errors.h"

#include <cerrno>
#include <cstring>

#include "core/text_format.h"

namespace kaldren {

bool SystemError::permission_denied() const noexcept {
    return code_ == EACCES || code_ == EPERM;
}

void throw_system_error(int code, const std::filesystem::path& path) {
    std::string msg = std::strerror(code);
    // The path is the user's own text; escaped, a name cannot break the
    // message into lines or send control sequences to whoever shows it.
    if (!path.empty()) msg += ": '" + escape_control_chars(path.string()) + "'";
    throw SystemError(code, msg);
}

void throw_errno(const std::filesystem::path& path) {
    throw_system_error(errno, path);
}

void rethrow_fs_error(const std::filesystem::filesystem_error& e) {
    throw_system_error(e.code().value(), e.path1());
}

}  // namespace kaldren
