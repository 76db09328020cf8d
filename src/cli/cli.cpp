#include "cli/cli.h"

#include <iostream>

namespace kaldren {

int _cli_run(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::cerr << "kaldren: the command line is not available yet" << std::endl;
    return 1;
}

}  // namespace kaldren
