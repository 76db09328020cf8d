/*
 * Runs the program to the end: writes all of its input at once, closes stdin, then gathers both
 * outputs and the exit status.
 */
#include "support/run_program.h"

#include "support/running_program.h"

namespace kaldren::test {

ProgramRun run_program(const std::filesystem::path& binary, const std::vector<std::string>& args,
                       const std::string& stdin_text, const std::filesystem::path& home) {
    RunningProgram program(binary, args, home);
    program.send_input(stdin_text);
    return program.collect();
}

}  // namespace kaldren::test
