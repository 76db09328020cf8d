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

int run_entry(int argc, char** argv, const FrontEnds& front_ends);

}  // namespace kaldren
