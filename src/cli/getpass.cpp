/*
 * Reads one password line from standard input, byte by byte, so nothing after the line feed is
 * consumed and piped input can answer several prompts in turn. On a terminal, EchoOff turns echo
 * off for the read and puts the settings back when its scope ends. It also installs a SIGINT
 * handler, backed by file-level globals, that restores the saved settings and re-raises the signal
 * under the previous disposition. Input that ends before any byte is read throws
 * PasswordInputEnded.
 */
#include "cli/getpass.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kaldren {

namespace {

// The terminal settings to restore if Ctrl+C arrives while echo is off.
struct termios g_saved_termios;
// A value of -1 means no terminal settings are armed; both the handler and the destructor check it
// before touching the terminal or the SIGINT disposition.
volatile sig_atomic_t g_saved_fd = -1;
struct sigaction g_previous_sigint;

// Restores the previous SIGINT disposition before raising again, so the second delivery gets the
// behaviour the program had before echo was turned off.
void restore_and_reraise(int sig) {
    if (g_saved_fd >= 0) ::tcsetattr(g_saved_fd, TCSAFLUSH, &g_saved_termios);
    ::sigaction(SIGINT, &g_previous_sigint, nullptr);
    ::raise(sig);
}

// Turns echo off for its lifetime.
class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        // The globals are filled before the handler is installed, so a Ctrl+C arriving right after
        // installation already finds settings to restore.
        g_saved_termios = saved_;
        g_saved_fd = fd_;
        struct sigaction sa {};
        sa.sa_handler = restore_and_reraise;
        ::sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &g_previous_sigint);
        struct termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // ECHONL still echoes the final line feed, so the cursor moves past the hidden input.
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        if (g_saved_fd >= 0) {
            g_saved_fd = -1;
            ::sigaction(SIGINT, &g_previous_sigint, nullptr);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    int fd_;
    struct termios saved_ {};
    bool active_ = false;
};

// Reads bytes up to a line feed (not kept) or the end of input.
bool read_line(int fd, SecretText& out) {
    char c;
    bool any = false;
    for (;;) {
        ssize_t r = ::read(fd, &c, 1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return any;
        }
        // End of input still counts as a line when bytes came first: "abc" with no line feed gives
        // "abc". A lone "\n" gives an empty password and true.
        if (r == 0) return any;
        any = true;
        if (c == '\n') return true;
        out.push_back(c);
    }
}

}  // namespace

SecretString _cli_getpass(const std::string& prompt) {
    SecretString line;
    line.str().reserve(256);
    if (::isatty(STDIN_FILENO)) {
        // The prompt goes to the controlling terminal, or to standard error when it cannot be
        // opened, so standard output stays free of it.
        int tty = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
        const int out = tty >= 0 ? tty : STDERR_FILENO;
        if (::write(out, prompt.data(), prompt.size()) < 0) {
        }
        bool got;
        {
            // The inner scope ends the guard, restoring the terminal, before the throw below.
            EchoOff guard(STDIN_FILENO);
            got = read_line(STDIN_FILENO, line.str());
        }
        if (tty >= 0) ::close(tty);
        if (!got) throw PasswordInputEnded();
    } else if (!read_line(STDIN_FILENO, line.str())) {
        throw PasswordInputEnded();
    }
    return line;
}

}  // namespace kaldren
