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
#include <QSystemTrayIcon>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "gui/support/real_program.h"
#include "gui/support/virtual_screen.h"
#include "gui_test_env.h"
#include "support/mounts.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

QString skip_reason;
test::VirtualScreen* screen = nullptr;

using test::run_tool;
using test::wait_for;
using test::xdotool;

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
    std::optional<test::RealProgram> program_;
    QProcess trayer_;
    QRect icon_;  // the icon's window on the screen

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
        program_.reset();
        if (trayer_.state() != QProcess::NotRunning) {
            trayer_.terminate();
            if (!trayer_.waitForFinished(3000)) trayer_.kill();
            trayer_.waitForFinished(3000);
        }
    }

    void icon_follows_the_drive_and_quit_ends_the_program() {
        QVERIFY2(QFileInfo(test::RealProgram::binary()).isExecutable(),
                 "no program beside the test");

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
        program_.emplace();
        const std::string bind_error = program_->bind(drive.path());
        QVERIFY2(bind_error.empty(), bind_error.c_str());

        // The program with its tray icon: red at first, green-cyan once the
        // poll has seen the bound drive.
        QVERIFY2(program_->start(), "the program did not start");
        QProcess& app = program_->process();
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
        for (int attempt = 0; attempt < 3 && app.state() != QProcess::NotRunning; ++attempt) {
            xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click",
                     "3"});
            QTest::qWait(500);
            xdotool({"key", "Up", "Return"});  // the menu's last item: Quit
            app.waitForFinished(3000);
        }
        QCOMPARE(app.state(), QProcess::NotRunning);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        const QByteArray err = app.readAllStandardError();
        QVERIFY2(app.exitCode() == 0, err.constData());
        QVERIFY2(!err.contains("FATAL"), err.constData());
        std::printf("  the program ended %lld ms after Quit was first asked for\n",
                    static_cast<long long>(quit_timer.elapsed()));
    }
};

int main(int argc, char** argv) {
    kaldren::test::EarlyTempHome early_home;
    kaldren::test::VirtualScreen virtual_screen;
    skip_reason = virtual_screen.start({"trayer", "xdotool"}, "1280x800x24");
    // Without a session bus Qt docks its icon in the X tray (trayer) rather
    // than in a desktop's own status area.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    screen = &virtual_screen;
    if (!virtual_screen.running()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RealTrayTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_tray_real.moc"
