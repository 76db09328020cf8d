#pragma once
// A virtual X screen (Xvfb) of a test's own, for tests that run the real
// program and look at it or type into it. Start it before the application
// object: it sets DISPLAY and QT_QPA_PLATFORM=xcb for this process and its
// children. It ends with the object.
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>

namespace kaldren::test {

class VirtualScreen {
  public:
    VirtualScreen() = default;
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // Why the test cannot run here (not root, a tool missing), or an empty
    // text when the screen runs or failed to start (see failure()).
    // `tools` are programs the test needs besides Xvfb.
    QString start(const QStringList& tools, const char* geometry = "1280x1024x24");
    bool running() const { return running_; }
    const QString& failure() const { return failure_; }

  private:
    pid_t pid_ = -1;
    bool running_ = false;
    QString failure_;
};

// Runs a tool to its end (at most 10 s) and returns what it printed.
QString run_tool(const QString& tool, const QStringList& args);
// The same for xdotool.
QString xdotool(const QStringList& args);

// Waits, processing events, until `done` holds or `ms` have passed.
bool wait_for(const std::function<bool()>& done, int ms);

}  // namespace kaldren::test
