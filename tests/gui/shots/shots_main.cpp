// The screenshot program: runs the registered scenes and saves their PNGs.
//   kaldren_shots OUT_DIR [--drive PATH] [SCENE ...]
// Without --drive a temporary folder plays the drive. Without scene names
// every scene runs; --list prints their names.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "gui/gui_test_env.h"
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"
#include "gui/theme/app_theme.h"
#include "gui/theme/kal_modal.h"
#include "gui/theme/ui_post.h"
#include "gui/theme/ui_script.h"
#include "usb/drives.h"

namespace kaldren::shots {

namespace {

// A function-local static, so scenes registered from other files' static initialisers find the map
// constructed whatever order those files initialise in; std::map keeps the names sorted, which
// gives the name-order run.
std::map<std::string, Scene>& registry() {
    static std::map<std::string, Scene> scenes;
    return scenes;
}

// Each pass handles up to 10 ms of events and then sends deferred deletes explicitly, so widgets
// released with deleteLater are destroyed during the wait as well.
void process_for(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Paints every visible top-level window over `base` where the platform
// cannot photograph the screen; open modal windows go last, innermost on top.
QPixmap composite(QWidget* base, const QRect& area) {
    // base's own picture is the canvas, and area is base's screen rectangle, so each other window
    // is drawn at its global position minus area's top-left.
    QPixmap pix = base->grab();
    QPainter p(&pix);
    std::vector<QWidget*> order;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != base && w->isVisible() && w->windowType() != Qt::Desktop) order.push_back(w);
    // The comparator only says that a non-modal window comes before a modal one; stable_sort keeps
    // topLevelWidgets order within each group, so modal windows are painted last.
    std::stable_sort(order.begin(), order.end(), [](QWidget* a, QWidget* b) {
        return a->windowModality() == Qt::NonModal && b->windowModality() != Qt::NonModal;
    });
    for (QWidget* w : order) {
        const QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
        // Windows that miss area are skipped; those that overlap it partly are clipped at the
        // pixmap's edges.
        if (g.intersects(area)) p.drawPixmap(g.topLeft() - area.topLeft(), w->grab());
    }
    return pix;
}

class Runner : public Context {
  public:
    Runner(QString out_dir, std::string drive)
        : out_(std::move(out_dir)), drive_(std::move(drive)) {}

    const std::string& drive() const override { return drive_; }

    std::shared_ptr<KALDRENApp> main_window() override {
        // A bindings file, even one without bindings, keeps the first-run
        // wizard from opening over the scene (it has scenes of its own).
        if (!std::filesystem::exists(KEY_FILE)) std::ofstream(KEY_FILE) << "{\"usb_ids\": []}\n";
        auto app = std::make_shared<KALDRENApp>();
        app->parent_widget()->move(0, 0);
        app->parent_widget()->raise();
        app->parent_widget()->activateWindow();
        // apps_ holds a reference, so the window lives until finish_scene even if the scene drops
        // its own pointer.
        apps_.push_back(app);
        wait(400);  // exposed, painted, first animation frames done
        return app;
    }

    void save(const QString& name, QWidget* w) override {
        QWidget* top = w->window();
        const QRect area(top->mapToGlobal(QPoint(0, 0)), top->size());
        QPixmap pix;
        // On xcb the real screen is photographed, overlaps included; on other platforms, or when
        // grabWindow yields nothing, the composite is painted instead.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            if (QScreen* s = top->screen())
                pix = s->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        }
        if (pix.isNull()) pix = composite(top, area);
        const QString path = QDir(out_).filePath(name + QStringLiteral(".png"));
        // A failed save adds to failures, which makes the exit status 1, but the run goes on with
        // the next scene.
        if (pix.isNull() || !pix.save(path, "PNG")) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("saved %s\n", qPrintable(path));
        std::fflush(stdout);
    }

    void shoot_modal(const QString& name, QWidget* area, const std::function<void()>& opener,
                     int settle_ms, std::function<void()> closer) override {
        bool shot = false;
        // Scheduled before opener runs, so it fires inside the modal's own event loop in show(),
        // settle_ms after the window opened.
        QTimer::singleShot(settle_ms, [&] {
            save(name, area);
            shot = true;
            if (closer)
                closer();
            else if (KalModalBase* m = KalModalBase::active())
                m->close_without_value();
        });
        opener();
        // shot still false means opener returned before the timer fired, so the window closed by
        // itself within settle_ms.
        if (!shot) {
            std::fprintf(stderr, "%s: the window closed before its picture\n", qPrintable(name));
            ++failures;
        }
    }

    void wait(int ms) override { process_for(ms); }

    // Ends a scene: its windows go, the next one starts clean.
    void finish_scene() {
        // Dropping the shared pointers destroys the scene's main windows; the 50 ms of events lets
        // their deferred deletions finish before the next scene gets a fresh home.
        apps_.clear();
        process_for(50);
    }

    int failures = 0;

  private:
    QString out_;
    std::string drive_;
    std::vector<std::shared_ptr<KALDRENApp>> apps_;
};

}  // namespace

// A second registration under the same name replaces the first; the 0 exists only so the macro can
// run this in a static initialiser.
int register_scene(const char* name, Scene scene) {
    registry()[name] = std::move(scene);
    return 0;
}

}  // namespace kaldren::shots

int main(int argc, char** argv) {
    using namespace kaldren;
    // Constructed before QApplication, so the temporary home is in place before the application
    // object exists.
    kaldren::test::EarlyTempHome early_home;
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    // --list wins wherever it appears, even before OUT_DIR, and exits with 0 without running any
    // scene.
    if (args.contains(QStringLiteral("--list"))) {
        for (const auto& [name, scene] : shots::registry()) std::printf("%s\n", name.c_str());
        return 0;
    }
    // The first argument must be the output folder; no argument, or an option in its place, prints
    // the usage and returns 2.
    if (args.isEmpty() || args.front().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: kaldren_shots OUT_DIR [--drive PATH] [SCENE ...]\n");
        return 2;
    }
    const QString out_dir = args.front();
    QDir().mkpath(out_dir);
    std::string drive;
    QStringList wanted;
    std::optional<test::TempDir> temp_drive;
    for (int i = 1; i < args.size(); ++i) {
        // A trailing --drive has no value, so it falls through to wanted as a scene name; if it is
        // the only filter, no scene matches and the exit status is 2.
        if (args[i] == QLatin1String("--drive") && i + 1 < args.size())
            drive = args[++i].toStdString();
        else
            wanted << args[i];
    }
    // temp_drive lives until main returns, so the temporary folder outlasts every scene.
    if (drive.empty()) {
        temp_drive.emplace();
        drive = temp_drive->path().string();
    }
    // The drive is the only one the window lists, whatever else is mounted.
    set_partition_source([drive] {
        // The device name, file system and flags are fixed; only the mount path, drive, varies.
        return std::vector<Partition>{{"/dev/sdk1", drive, "vfat", "rw"}};
    });

    install_ui_dispatcher();
    install_theme();
    detect_facilities();
    test::quiet_offscreen_warnings();

    shots::Runner runner(out_dir, drive);
    int ran = 0;
    for (const auto& [name, scene] : shots::registry()) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromStdString(name))) continue;
        // home is scoped to one pass of the loop, so a scene's HOME is torn down only after
        // finish_scene has closed its windows.
        test::GuiTestHome home;  // fresh HOME and state folder
        ui_script::reset();
        scene(runner);
        runner.finish_scene();
        ++ran;
    }
    // Filters that name only unknown scenes give status 2; otherwise the status is 0 when every
    // picture was saved and 1 when any failed.
    if (ran == 0) {
        std::fprintf(stderr, "no scene matched\n");
        return 2;
    }
    return runner.failures == 0 ? 0 : 1;
}
