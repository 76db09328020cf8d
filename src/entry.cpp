#include "entry.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <exception>
#include <iostream>
#include <stdexcept>

#include "access/cooldown.h"
#include "core/paths.h"
#include "core/text_format.h"

namespace kaldren {

namespace {

// Error messages may name files, whose names are the user's text.
std::string printable(const std::exception& e) {
    return escape_control_chars(e.what(), LineFeeds::keep);
}

}  // namespace

void keep_secrets_out_of_dumps() noexcept {
    // Passwords and keys pass through this process's memory: no core file
    // may hold them, and another process of the same user may not read that
    // memory through ptrace or /proc (a non-dumpable process allows neither).
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const struct rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
}

int run_entry(int argc, char** argv, const FrontEnds& front_ends) {
    try {
        _ensure_dirs();
    } catch (const std::exception& e) {
        std::cerr << printable(e) << std::endl;
        return 1;
    }
    _load_brute_state();

    if (argc > 1) {
        try {
            return front_ends.cli ? front_ends.cli(argc, argv) : 0;
        } catch (const std::exception& e) {
            std::cerr << printable(e) << std::endl;
            return 1;
        }
    }
    try {
        if (!front_ends.gui)
            throw std::runtime_error(
                "This build has no window. Use the command line instead, for example: kaldren "
                "status");
        front_ends.gui(argc, argv);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "[KALDREN FATAL] " << printable(e) << std::endl;
        return 1;
    }
}

}  // namespace kaldren
