/*
 * Starts a private Xvfb and offers helpers to drive it. start forks Xvfb with -displayfd, reads
 * from a pipe the display number that Xvfb writes, and points DISPLAY and QT_QPA_PLATFORM of this
 * process at that display; the destructor terminates and reaps the child. run_tool, xdotool and
 * wait_for serve tests that inspect or type into a program on that screen.
 */
#include "gui/support/virtual_screen.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kaldren::test {

QString VirtualScreen::start(const QStringList& tools, const char* geometry) {
    if (::geteuid() != 0) return QStringLiteral("needs root to mount a tmpfs drive");
    for (const QString& tool : QStringList{"Xvfb"} + tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(tool);
    int fds[2];
    if (::pipe(fds) != 0) return QStringLiteral("no pipe");
    const std::string xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        // Xvfb's error output is silenced in the child; if the exec fails, _exit(127) ends the
        // child without running the parent's cleanup.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry,
                "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the display number and a newline to the pipe once it is ready; the parent closed
    // its write end, so the read ends with an empty number if the child exits without writing.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    // A failed start also returns empty text, with the reason in failure_, so callers can tell a
    // test to skip from a test that fails.
    if (number.empty()) {
        failure_ = QStringLiteral("Xvfb did not start");
        return {};
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    running_ = true;
    return {};
}

VirtualScreen::~VirtualScreen() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

QString run_tool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(10000);
    // The output is read after at most 10 s even if the tool still runs; the trailing newline is
    // trimmed.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& args) {
    return run_tool(QStringLiteral("xdotool"), args);
}

bool wait_for(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        // qWait processes events between checks, so done is polled every 100 ms and the wait can
        // overrun ms by up to that much.
        QTest::qWait(100);
    }
    return true;
}

}  // namespace kaldren::test
