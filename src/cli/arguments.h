#pragma once
// The command line's grammar: six sub-commands, their help texts and options.
#include <optional>
#include <string>

namespace kaldren {

struct CliArgs {
    std::string command;  // empty when no sub-command was given
    std::string path;
    std::optional<std::string> usb;
    long long attempts = 0;
    bool duress = false;
};

struct ParseOutcome {
    std::optional<CliArgs> args;  // set when the command should run
    int exit_status = 0;          // otherwise: 0 after help, 2 after a usage error
};

// Parses argv; prints help (stdout) or the usage and an error line (stderr)
// itself when the command should not run.
ParseOutcome parse_cli_args(int argc, char** argv);

}  // namespace kaldren
