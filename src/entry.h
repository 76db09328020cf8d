#pragma once
// The program's entry block: prepares the local state, then hands control to
// the command line (with arguments) or to the window (without).
#include <functional>

namespace kaldren {

struct FrontEnds {
    // Runs the command line; returns the exit status.
    std::function<int(int argc, char** argv)> cli;
    // Builds the main window and runs its event loop; returns when it closes.
    std::function<int(int argc, char** argv)> gui;
};

// Keeps secrets out of core dumps and out of reach of other processes of the
// same user: the process becomes non-dumpable and its core limit 0. Called
// first thing by the program; failures are ignored (nothing to fall back to).
void keep_secrets_out_of_dumps() noexcept;

int run_entry(int argc, char** argv, const FrontEnds& front_ends);

}  // namespace kaldren
