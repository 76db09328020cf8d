/*
 * Runs the built kaldren binary as a child process inside a temporary HOME. The constructor
 * prepares the runtime folder, bind runs the command-line binding to its end, start launches the
 * window with HOME and every XDG folder pointed into that home, and the destructor kills a window
 * that still runs.
 */
#include "gui/support/real_program.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include "support/run_program.h"

namespace kaldren::test {

namespace fs = std::filesystem;

RealProgram::RealProgram() {
    fs::create_directories(home() / "runtime");
    // Owner-only access, the mode Qt expects of an XDG_RUNTIME_DIR.
    fs::permissions(home() / "runtime", fs::perms::owner_all);
}

RealProgram::~RealProgram() {
    if (app_.state() != QProcess::NotRunning) {
        app_.kill();
        app_.waitForFinished(5000);
    }
}

QString RealProgram::binary() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kaldren");
}

std::string RealProgram::bind(const fs::path& drive) {
    const ProgramRun run =
        run_program(binary().toStdString(), {"bind-usb", drive.string()}, "", home());
    // Empty only for status 0; otherwise the program's error output with its status appended.
    return run.status == 0 ? std::string()
                           : run.err + " (status " + std::to_string(run.status) + ")";
}

bool RealProgram::start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString h = QString::fromStdString(home().string());
    env.insert(QStringLiteral("HOME"), h);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(var), h);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), h + QStringLiteral("/runtime"));
    // xcb is forced so the window draws on the virtual X screen whatever platform the test process
    // itself uses.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app_.setProcessEnvironment(env);
    app_.setProcessChannelMode(QProcess::SeparateChannels);
    app_.start(binary(), {});
    return app_.waitForStarted(5000);
}

}  // namespace kaldren::test
