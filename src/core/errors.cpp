#include "core/errors.h"

#include <cerrno>
#include <cstring>

namespace kaldren {

bool SystemError::permission_denied() const noexcept {
    return code_ == EACCES || code_ == EPERM;
}

void throw_system_error(int code, const std::filesystem::path& path) {
    std::string msg = std::strerror(code);
    if (!path.empty()) msg += ": '" + path.string() + "'";
    throw SystemError(code, msg);
}

void throw_errno(const std::filesystem::path& path) {
    throw_system_error(errno, path);
}

void rethrow_fs_error(const std::filesystem::filesystem_error& e) {
    throw_system_error(e.code().value(), e.path1());
}

}  // namespace kaldren
