#pragma once
// Runs the real kaldren program as a user would, with a chosen HOME and
// standard input, and captures what it prints.
#include <filesystem>
#include <string>
#include <vector>

namespace kaldren::test {

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

ProgramRun run_program(const std::filesystem::path& binary, const std::vector<std::string>& args,
                       const std::string& stdin_text, const std::filesystem::path& home);

}  // namespace kaldren::test
