#pragma once

namespace kaldren {

// Runs the command line over the process arguments and returns the exit
// status: 0 success, 1 failure, 2 usage error.
int _cli_run(int argc, char** argv);

}  // namespace kaldren
