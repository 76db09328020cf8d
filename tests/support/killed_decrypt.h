#pragma once
// A tracked decryption killed by SIGKILL just before its result is renamed
// into place: the plaintext it wrote is left under its temporary name, as
// after a power cut or `kill -9` at the worst moment.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "access/attempts.h"
#include "engine/file_ops.h"

namespace kaldren::test {

// Runs the decryption in a child process; returns the child's wait status.
inline int decrypt_killed_before_commit(const std::filesystem::path& container,
                                        const std::string& password, const std::string& usb_id) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        detail::file_ops_checkpoint = [](const char* step) {
            if (std::string(step) == "decrypt:before-commit") ::raise(SIGKILL);
        };
        try {
            _attempt_decrypt_with_tracking(container, password, usb_id);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace kaldren::test
