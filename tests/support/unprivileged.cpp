/*
 * Forks a child that, under root, sheds its groups, gid and uid before running the body; the
 * parent waits, retrying on EINTR, and turns the child's exit into the result.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kaldren::test {

int run_unprivileged(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(250);
        int rc = 251;
        try {
            rc = body();
        } catch (...) {
            rc = 252;
        }
        ::_exit(rc);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return -2;
    // A body that itself returns 250 also reads as -1.
    if (WEXITSTATUS(status) == 250) return -1;
    return WEXITSTATUS(status);
}

}  // namespace kaldren::test
