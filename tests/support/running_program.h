#pragma once
// The real kaldren program started as a user would, with a chosen HOME, whose
// standard input is written later: several copies can be started, brought to
// their password prompt, and then all answered at once.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace kaldren::test {

class RunningProgram {
  public:
    RunningProgram(const std::filesystem::path& binary, const std::vector<std::string>& args,
                   const std::filesystem::path& home);
    ~RunningProgram();  // kills and reaps a program that was never collected
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    // True once the program waits in a read of its standard input (its
    // password prompt); false when it has not within `timeout` or has ended.
    bool wait_until_reading_input(std::chrono::milliseconds timeout) const;
    // Writes `text` to the program's standard input and closes it.
    void send_input(const std::string& text);
    // Reads everything the program prints until it ends, and its status.
    ProgramRun collect();

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

}  // namespace kaldren::test
