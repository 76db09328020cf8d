#pragma once
// Error kinds the front ends tell apart. OperationError and AccessBlockedError
// carry user-facing messages (possibly with line breaks); SystemError carries
// the operating system's own message for a failed file access.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kaldren {

class KaldrenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A bad or short container, an unsupported version, a wrong extension, an
// authentication failure or an unsupported cipher.
class OperationError : public KaldrenError {
  public:
    using KaldrenError::KaldrenError;
};

// A container's attempt limit is reached, or the system refused access to a
// file (permission denied), which the front ends report the same way.
class AccessBlockedError : public KaldrenError {
  public:
    using KaldrenError::KaldrenError;
};

// The operation stopped before it could write or destroy something the user
// did not name: a symbolic link, a FIFO, socket or device, a file with other
// hard links, an existing file in the way of the result, a folder that is no
// longer where the operation started. Never a failed attempt: it is raised
// before any key is derived, or after the password was already accepted.
class RefusedError : public KaldrenError {
  public:
    using KaldrenError::KaldrenError;
};

// A container whose data ends before a number field: a read error, not an
// OperationError, so it is never counted as a failed attempt.
class ContainerReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failed system call on a file; what() is the system's message and the path.
class SystemError : public std::runtime_error {
  public:
    SystemError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }
    bool permission_denied() const noexcept;

  private:
    int code_;
};

// Builds the SystemError for errno value `code` on `path`.
[[noreturn]] void throw_system_error(int code, const std::filesystem::path& path);
[[noreturn]] void throw_errno(const std::filesystem::path& path);
// Turns a std::filesystem error into a SystemError with the same code.
[[noreturn]] void rethrow_fs_error(const std::filesystem::filesystem_error& e);

}  // namespace kaldren
