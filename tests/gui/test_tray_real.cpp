// The tray icon in a real system tray: the real program under a virtual X
// screen (Xvfb) with a real tray host (trayer), a tmpfs drive under /mnt
// bound through the command line first.
//
// The icon's state is read from the screen: the pixels of the icon's own
// window (found by its name with xdotool) are grabbed and counted in the two
// exact fill colours; an icon is at most 30 × 30 pixels and its inside keeps
// the exact colour however the panel scales it. Quit is chosen the way a
// user does: a right click on the icon opens the menu, and the keyboard
// picks its last item; the help window is open meanwhile, so the menu must
// answer while a pop-up window holds the program's input.
//
// Needs root (to mount the drive), Xvfb, trayer and xdotool (all installed
// by scripts/setup.sh); says why and skips without them.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "gui_test_env.h"
#include "support/mounts.h"
#include "support/run_program.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

// A virtual X screen of our own, started before the application object so
// that this process can look at the screen too.
class VirtualScreen {
  public:
    // Empty reason: the screen runs and DISPLAY names it.
    QString start() {
        if (::geteuid() != 0) return QStringLiteral("needs root to mount a tmpfs drive");
        for (const char* tool : {"Xvfb", "trayer", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed (scripts/setup.sh installs it)")
                    .arg(QLatin1String(tool));
        int fds[2];
        if (::pipe(fds) != 0) return QStringLiteral("no pipe");
        const std::string xvfb =
            QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                    "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            failure_ = QStringLiteral("Xvfb did not start");
            return {};
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Without a session bus Qt docks its icon in the X tray (trayer)
        // rather than in a desktop's own status area.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        running_ = true;
        return {};
    }
    ~VirtualScreen() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return running_; }
    const QString& failure() const { return failure_; }

  private:
    pid_t pid_ = -1;
    bool running_ = false;
    QString failure_;
};

QString skip_reason;
VirtualScreen* screen = nullptr;

// Runs a tool to its end and returns what it printed.
QString run_tool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void xdotool(const QStringList& args) {
    run_tool(QStringLiteral("xdotool"), args);
}

// Waits, processing events, until `done` holds or `ms` have passed.
bool wait_for(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(100);
    }
    return true;
}

enum class IconState { Missing, Red, Green, Unclear };

const char* name(IconState s) {
    switch (s) {
        case IconState::Missing:
            return "missing";
        case IconState::Red:
            return "red";
        case IconState::Green:
            return "green-cyan";
        case IconState::Unclear:
            break;
    }
    return "unclear";
}

}  // namespace

class RealTrayTest : public QObject {
    Q_OBJECT
    std::optional<test::TempDir> home_;
    QProcess trayer_;
    QProcess app_;
    QRect icon_;  // the icon's window on the screen

    QProcessEnvironment app_environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = test::qs(home_->path());
        env.insert(QStringLiteral("HOME"), home);
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            env.insert(QString::fromLatin1(var), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // The icon's window: the program's one small window, once the panel has
    // docked it (its other windows are the main window and specks of 1 × 1
    // and 3 × 3 pixels that Qt keeps for itself).
    bool find_icon() {
        const QStringList ids =
            run_tool(QStringLiteral("xdotool"), {"search", "--class", "kaldren"})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QStringList shell =
                run_tool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id})
                    .split(QLatin1Char('\n'));
            int v[4] = {-1, -1, -1, -1};
            const char* keys[4] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
            for (const QString& line : shell)
                for (int i = 0; i < 4; ++i)
                    if (line.startsWith(QLatin1String(keys[i])))
                        v[i] = line.mid(static_cast<int>(qstrlen(keys[i]))).toInt();
            if (v[2] < 8 || v[3] < 8 || v[2] > 64 || v[3] > 64) continue;
            icon_ = QRect(v[0], v[1], v[2], v[3]);
            return true;
        }
        return false;
    }

    IconState icon_state() const {
        if (icon_.isEmpty()) return IconState::Missing;
        const QImage img = QGuiApplication::primaryScreen()
                               ->grabWindow(0, icon_.x(), icon_.y(), icon_.width(), icon_.height())
                               .toImage();
        int red = 0, green = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QRgb px = img.pixel(x, y) & 0xffffff;
                red += px == 0xc85050;    // (200, 80, 80)
                green += px == 0x00ffb4;  // (0, 255, 180)
            }
        }
        // A notification balloon may cover part of the icon for a while.
        if (red >= 8 && green == 0) return IconState::Red;
        if (green >= 8 && red == 0) return IconState::Green;
        return IconState::Unclear;
    }

    bool wait_for_state(IconState want, int ms, qint64* took = nullptr) {
        QElapsedTimer t;
        t.start();
        const bool ok = wait_for([&] { return icon_state() == want; }, ms);
        if (took) *took = t.elapsed();
        return ok;
    }

  private slots:
    void initTestCase() {
        if (!skip_reason.isEmpty()) QSKIP(qPrintable("real tray test skipped: " + skip_reason));
        QVERIFY2(screen && screen->running(), qPrintable(screen ? screen->failure() : QString()));
    }

    void cleanup() {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished(5000);
        }
        if (trayer_.state() != QProcess::NotRunning) {
            trayer_.terminate();
            if (!trayer_.waitForFinished(3000)) trayer_.kill();
            trayer_.waitForFinished(3000);
        }
    }

    void icon_follows_the_drive_and_quit_ends_the_program() {
        const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/kaldren");
        QVERIFY2(QFileInfo(binary).isExecutable(), qPrintable("no program at " + binary));

        // The tray host first: the program looks for a tray once, at start.
        trayer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        trayer_.start(QStringLiteral("trayer"),
                      {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                       "32", "--transparent", "false", "--SetDockType", "true"});
        QVERIFY2(trayer_.waitForStarted(5000), "trayer did not start");
        QVERIFY2(wait_for([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000),
                 "trayer offers no system tray");

        // A drive, bound through the command line.
        test::TmpfsMount drive("1m");
        QVERIFY2(drive.ok(), drive.reason().c_str());
        home_.emplace();
        fs::create_directories(home_->path() / "runtime");
        fs::permissions(home_->path() / "runtime", fs::perms::owner_all);
        const test::ProgramRun bind = test::run_program(
            binary.toStdString(), {"bind-usb", drive.path().string()}, "", home_->path());
        QVERIFY2(bind.status == 0, bind.err.c_str());

        // The program with its tray icon: red at first, green-cyan once the
        // poll has seen the bound drive.
        app_.setProcessEnvironment(app_environment());
        app_.setProcessChannelMode(QProcess::SeparateChannels);
        app_.start(binary, {});
        QVERIFY2(app_.waitForStarted(5000), "the program did not start");
        QVERIFY2(wait_for([&] { return find_icon(); }, 15000), "no tray icon appeared");
        IconState first = IconState::Missing;
        QVERIFY2(wait_for(
                     [&] {
                         first = icon_state();
                         return first == IconState::Red || first == IconState::Green;
                     },
                     5000),
                 name(first));
        QVERIFY2(first == IconState::Red, name(first));
        qint64 took = 0;
        QVERIFY2(wait_for_state(IconState::Green, 12000, &took), name(icon_state()));
        std::printf("  icon turned green-cyan %lld ms after it appeared\n",
                    static_cast<long long>(took));

        // The drive goes: red within a poll.
        QVERIFY(::umount2(drive.path().c_str(), MNT_DETACH) == 0);
        QVERIFY2(wait_for_state(IconState::Red, 12000, &took), name(icon_state()));
        std::printf("  icon turned red %lld ms after the drive was unmounted\n",
                    static_cast<long long>(took));

        // The help window holds the input; Quit from the tray's menu still
        // ends the program, with status 0.
        // (No window manager: keys go to the window under the pointer, here
        // the main window's subtitle, at the screen's top-left corner.)
        xdotool({"mousemove", "300", "125", "click", "1"});
        xdotool({"key", "F1"});
        QVERIFY2(wait_for(
                     [] {
                         return !run_tool(QStringLiteral("xdotool"),
                                          {"search", "--name", "^Help & Guide$"})
                                     .isEmpty();
                     },
                     5000),
                 "the help window did not open");
        const QPoint centre = icon_.center();
        QElapsedTimer quit_timer;
        quit_timer.start();
        for (int attempt = 0; attempt < 3 && app_.state() != QProcess::NotRunning; ++attempt) {
            xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click",
                     "3"});
            QTest::qWait(500);
            xdotool({"key", "Up", "Return"});  // the menu's last item: Quit
            app_.waitForFinished(3000);
        }
        QCOMPARE(app_.state(), QProcess::NotRunning);
        QCOMPARE(app_.exitStatus(), QProcess::NormalExit);
        const QByteArray err = app_.readAllStandardError();
        QVERIFY2(app_.exitCode() == 0, err.constData());
        QVERIFY2(!err.contains("FATAL"), err.constData());
        std::printf("  the program ended %lld ms after Quit was first asked for\n",
                    static_cast<long long>(quit_timer.elapsed()));
    }
};

int main(int argc, char** argv) {
    kaldren::test::EarlyTempHome early_home;
    VirtualScreen virtual_screen;
    skip_reason = virtual_screen.start();
    screen = &virtual_screen;
    if (!virtual_screen.running()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RealTrayTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_tray_real.moc"
