/*
 * Starts the program as a child whose three standard streams are pipes, with HOME set and display
 * variables removed. send_input writes to stdin and closes it. collect drains stdout and stderr
 * until both close, then reaps the child. The destructor kills and reaps a child that was never
 * collected.
 */
#include "support/running_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace kaldren::test {

RunningProgram::RunningProgram(const std::filesystem::path& binary,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& home) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the original pipe descriptors out of the executed program, while the dup2
    // copies on 0, 1 and 2 do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        std::vector<std::string> storage = {binary.string()};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the stdin write end and the output read ends, so reads reach end of
    // file once the child exits.
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

RunningProgram::~RunningProgram() {
    for (int fd : {in_, out_, err_})
        if (fd >= 0) ::close(fd);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool RunningProgram::wait_until_reading_input(std::chrono::milliseconds timeout) const {
    // /proc/<pid>/syscall starts with the syscall number and the first argument in hex, so a read
    // from descriptor 0 begins with this prefix.
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/syscall");
        std::string line;
        // A missing file means the process has ended, so waiting longer cannot help.
        if (!f || !std::getline(f, line)) return false;
        if (line.starts_with(reading)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void RunningProgram::send_input(const std::string& text) {
    ::signal(SIGPIPE, SIG_IGN);
    if (!text.empty() && ::write(in_, text.data(), text.size()) < 0) {
    }
    ::close(in_);
    in_ = -1;
}

ProgramRun RunningProgram::collect() {
    if (in_ >= 0) send_input("");
    ProgramRun r;
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP alone still leads to a read, which returns 0 and closes that stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    out_ = err_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child killed by signal 9 reports 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace kaldren::test
