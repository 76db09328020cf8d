// The tray icon: its picture, the drive poll's changes and the menu.
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "gui/flows/tray_flow.h"
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/support/fake_services.h"
#include "gui/theme/kal_modal.h"
#include "gui/theme/ui_script.h"
#include "gui/theme/workers.h"
#include "gui/tray/tray_image.h"
#include "gui/tray/tray_poll.h"
#include "gui_test_env.h"
#include "usb/bindings.h"
#include "usb/drives.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

// Signed distance of a point from the hexagon's outline: > 0 inside.
double inside_by(const QPolygonF& hex, QPointF p) {
    const QPointF centre(32, 32);
    double d = 1e9;
    for (qsizetype i = 0; i < hex.size(); ++i) {
        const QPointF a = hex[i], e = hex[(i + 1) % hex.size()] - a;
        QPointF n = QPointF(-e.y(), e.x()) / std::hypot(e.x(), e.y());
        if (QPointF::dotProduct(n, centre - a) < 0) n = -n;  // towards the inside
        d = std::min(d, QPointF::dotProduct(n, p - a));
    }
    return d;
}

QColor centre_colour(const QIcon& icon) {
    return icon.pixmap(TRAY_IMAGE_SIZE).toImage().pixelColor(32, 32);
}

struct Notice {
    QString title, message;
    bool operator==(const Notice&) const = default;
};

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;
    std::unique_ptr<test::TempDir> drives_;
    std::mutex mounted_lock_;
    std::vector<std::string> mounted_;  // read by the poll's thread
    std::unique_ptr<test::FakeServices> app_;
    std::unique_ptr<TrayFlow> flow_;
    std::vector<Notice> notices_;
    int ended_ = 0;

    std::string make_drive(const std::string& name) {
        const fs::path p = drives_->path() / name;
        fs::create_directories(p);
        return p.string();
    }
    void mount(std::vector<std::string> paths) {
        std::lock_guard<std::mutex> lock(mounted_lock_);
        mounted_ = std::move(paths);
    }
    void start_flow(std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
        TrayFlow::Options o;
        o.interval = interval;
        o.notify = [this](const QString& t, const QString& m) { notices_.push_back({t, m}); };
        o.end_program = [this] { ++ended_; };
        flow_ = std::make_unique<TrayFlow>(*app_, o);
        flow_->_start_tray();
    }
    bool icon_green() const { return centre_colour(flow_->tray_icon()->icon()) == tray_fill(true); }

  private slots:
    void initTestCase() {
        test::quiet_offscreen_warnings();
        // The offscreen platform has no tray and says so on every icon.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
                if (msg.contains(QLatin1String("systemTrayWindowChanged"))) return;
                if (previous) previous(type, ctx, msg);
            });
        set_partition_source([this] {
            std::lock_guard<std::mutex> lock(mounted_lock_);
            std::vector<Partition> parts;
            for (const std::string& m : mounted_) parts.push_back({"/dev/sdx1", m, "vfat", "rw"});
            return parts;
        });
    }
    void cleanupTestCase() { set_partition_source(nullptr); }
    void init() {
        home_.reset();
        drives_ = std::make_unique<test::TempDir>();
        mount({});
        notices_.clear();
        ended_ = 0;
        TRAY = true;
        ui_script::reset();
        app_ = std::make_unique<test::FakeServices>();
    }
    void cleanup() {
        flow_.reset();
        app_.reset();  // closes the window and waits for the workers
        TRAY = false;
    }

    // ---- the picture --------------------------------------------------------

    void image_follows_the_vertex_rule_data() {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << true;
        QTest::newRow("not connected") << false;
    }
    void image_follows_the_vertex_rule() {
        QFETCH(bool, connected);
        const QImage img = _make_tray_icon_image(connected);
        QCOMPARE(img.size(), QSize(64, 64));
        QVERIFY(img.hasAlphaChannel());
        const QColor fill = tray_fill(connected);
        QCOMPARE(fill, connected ? QColor(0, 255, 180, 255) : QColor(200, 80, 80, 255));
        const QPolygonF hex = tray_hexagon();
        QCOMPARE(hex.size(), 6);
        // One vertex straight up, one straight down, both 28 from the centre.
        QVERIFY(std::abs(hex[2].x() - 32) < 1e-9 && std::abs(hex[2].y() - 60) < 1e-9);
        QVERIFY(std::abs(hex[5].x() - 32) < 1e-9 && std::abs(hex[5].y() - 4) < 1e-9);
        int filled = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const QColor px = img.pixelColor(x, y);
                // Hard edges: the fill or nothing, never a blend.
                QVERIFY(px == fill || px.alpha() == 0);
                const double d = inside_by(hex, QPointF(x + 0.5, y + 0.5));
                if (d > 0.75) QCOMPARE(px, fill);
                if (d < -0.75) QCOMPARE(px.alpha(), 0);
                filled += px == fill;
            }
        }
        // A regular hexagon of circumradius 28 covers 3√3/2 · 28² ≈ 2037 px².
        QVERIFY(std::abs(filled - 2037) < 60);
        QCOMPARE(img.pixelColor(32, 5), fill);
        QCOMPARE(img.pixelColor(32, 2).alpha(), 0);
        QCOMPARE(img.pixelColor(9, 32), fill);
        QCOMPARE(img.pixelColor(6, 32).alpha(), 0);
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
    }

    // ---- the poll's rule ------------------------------------------------------

    void watch_announces_changes() {
        const DriveCheck unbound{false, false}, absent{true, false}, present{true, true};
        TrayWatch w;
        QVERIFY(!w.update(unbound));  // starts red: nothing to say
        QVERIFY(!w.update(absent));
        auto c = w.update(present);
        QVERIFY(c && c->ok && c->notice == TrayNotice::Detected);
        QVERIFY(!w.update(present));
        c = w.update(absent);
        QVERIFY(c && !c->ok && c->notice == TrayNotice::Removed);
        QVERIFY(w.update(present));
        c = w.update(unbound);  // the last binding removed while plugged in
        QVERIFY(c && !c->ok && c->notice == TrayNotice::None);
        QVERIFY(!w.last_ok());
    }

    void texts() {
        QCOMPARE(notice_title(TrayNotice::Detected),
                 QStringLiteral("KALDREN: hardware key connected"));
        QCOMPARE(notice_message(TrayNotice::Detected), QStringLiteral("USB drive detected"));
        QCOMPARE(notice_title(TrayNotice::Removed),
                 QStringLiteral("KALDREN: hardware key disconnected"));
        QCOMPARE(notice_message(TrayNotice::Removed), QStringLiteral("USB drive removed"));
        QCOMPARE(status_message(), QStringLiteral("USB Status"));
        QCOMPARE(status_title({true, true}), QString::fromUtf8("USB drive CONNECTED \u2713"));
        QCOMPARE(status_title({true, false}),
                 QString::fromUtf8("USB drive NOT FOUND \u2014 connect the key drive"));
        QCOMPARE(status_title({false, false}), QStringLiteral("No USB binding configured"));
    }

    // The loop against the real bindings file and an injected mount table,
    // with a clock that moves the world on at every tick.
    void poll_reads_the_bound_drive() {
        const std::string key = make_drive("key"), other = make_drive("other");
        QVERIFY(save_usb_config(key));
        const std::string id = *load_usb_id();
        const std::vector<std::function<void()>> world = {
            [&] { mount({key}); },  // plugged in at start
            [&] {
                mount({key, other});
            },                                // another drive comes: no change
            [&] { mount({other}); },          // unplugged
            [&] { mount({key}); },            // back
            [&] { remove_usb_binding(id); },  // last binding removed, still plugged
            [&] { mount({}); },               // unplugged, nothing bound: no change
        };
        std::size_t tick = 0;
        std::vector<TrayChange> seen;
        run_tray_poll(
            [&] {
                if (tick == world.size()) return false;
                world[tick++]();
                return true;
            },
            check_bound_drive, [&](const TrayChange& c) { seen.push_back(c); });
        QCOMPARE(seen.size(), std::size_t(4));
        QVERIFY(seen[0].ok && seen[0].notice == TrayNotice::Detected);
        QVERIFY(!seen[1].ok && seen[1].notice == TrayNotice::Removed);
        QVERIFY(seen[2].ok && seen[2].notice == TrayNotice::Detected);
        QVERIFY(!seen[3].ok && seen[3].notice == TrayNotice::None);
    }

    // A failing poll costs that poll only.
    void poll_survives_a_failure() {
        int n = 0;
        std::vector<TrayChange> seen;
        run_tray_poll([&] { return n < 3; },
                      [&]() -> DriveCheck {
                          if (++n == 1) throw std::runtime_error("half-written file");
                          return {true, true};
                      },
                      [&](const TrayChange& c) { seen.push_back(c); });
        QCOMPARE(n, 3);
        QCOMPARE(seen.size(), std::size_t(1));
    }

    void stop_wakes_the_poll() {
        PollStop stop;
        QVERIFY(stop.wait(std::chrono::milliseconds(1)));
        std::atomic<bool> result{true};
        std::thread t([&] { result = stop.wait(std::chrono::hours(1)); });
        stop.stop();
        t.join();
        QVERIFY(!result);
        QVERIFY(stop.stopped());
        QVERIFY(!stop.wait(std::chrono::hours(1)));
    }

    // ---- the icon and its menu ------------------------------------------------

    void icon_and_menu() {
        start_flow();
        QSystemTrayIcon* icon = flow_->tray_icon();
        QVERIFY(icon);
        QCOMPARE(icon->toolTip(), QStringLiteral("KALDREN"));
        QCOMPARE(icon->objectName(), QStringLiteral("KALDREN"));
        QStringList items;
        for (QAction* a : icon->contextMenu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{"Open KALDREN", "USB Status", "-", "Quit"}));
        QCOMPARE(icon->contextMenu()->defaultAction()->text(), QStringLiteral("Open KALDREN"));
    }

    // Started with the bound drive plugged in: red, then green with the
    // notice; unplugged: red with the notice; the last binding removed while
    // plugged in: red without a notice.
    void icon_follows_the_drive() {
        const std::string key = make_drive("key");
        QVERIFY(save_usb_config(key));
        mount({key});
        start_flow(std::chrono::milliseconds(200));
        QCOMPARE(centre_colour(flow_->tray_icon()->icon()), tray_fill(false));
        QTRY_VERIFY(icon_green());
        QCOMPARE(notices_,
                 (std::vector<Notice>{{"KALDREN: hardware key connected", "USB drive detected"}}));
        mount({});
        QTRY_VERIFY(!icon_green());
        QCOMPARE(notices_.size(), std::size_t(2));
        QCOMPARE(notices_[1], (Notice{"KALDREN: hardware key disconnected", "USB drive removed"}));
        mount({key});
        QTRY_VERIFY(icon_green());
        QCOMPARE(notices_.size(), std::size_t(3));
        QVERIFY(remove_usb_binding(*load_usb_id()));
        QTRY_VERIFY(!icon_green());
        QTest::qWait(500);  // a few more polls: nothing more to say
        QCOMPARE(notices_.size(), std::size_t(3));
        QVERIFY(!flow_->shows_connected());
    }

    void usb_status_data() {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing bound") << false << true << "No USB binding configured";
        QTest::newRow("bound, absent")
            << true << false
            << QString::fromUtf8("USB drive NOT FOUND \u2014 connect the key drive");
        QTest::newRow("bound, present")
            << true << true << QString::fromUtf8("USB drive CONNECTED \u2713");
    }
    // "USB Status" tells the state and leaves the icon as it is.
    void usb_status() {
        QFETCH(bool, bound);
        QFETCH(bool, plugged);
        QFETCH(QString, title);
        const std::string key = make_drive("key");
        if (bound) QVERIFY(save_usb_config(key));
        if (plugged) mount({key});
        start_flow(std::chrono::hours(1));  // no poll during the test
        flow_->_tray_usb_status();
        QTRY_COMPARE(notices_.size(), std::size_t(1));
        QCOMPARE(notices_[0], (Notice{title, "USB Status"}));
        QCOMPARE(centre_colour(flow_->tray_icon()->icon()), tray_fill(false));
        QVERIFY(!flow_->shows_connected());
    }

    // "Open KALDREN", and activating the icon, bring back a minimised window.
    void open_restores_the_window() {
        start_flow(std::chrono::hours(1));
        QWidget* w = app_->parent_widget();
        for (bool by_icon : {false, true}) {
            w->showMinimized();
            QVERIFY(w->windowState() & Qt::WindowMinimized);
            if (by_icon)
                emit flow_->tray_icon()->activated(QSystemTrayIcon::Trigger);
            else
                flow_->tray_icon()->contextMenu()->actions().at(0)->trigger();
            QTRY_VERIFY(!(w->windowState() & Qt::WindowMinimized));
            QVERIFY(w->isVisible());
        }
    }

    // Quit: the icon goes, the poll stops, the window hides and the program
    // is told to end.
    void quit_ends_the_program() {
        const std::string key = make_drive("key");
        QVERIFY(save_usb_config(key));
        start_flow(std::chrono::milliseconds(20));
        flow_->tray_icon()->contextMenu()->actions().last()->trigger();
        QTRY_COMPARE(ended_, 1);
        QVERIFY(!flow_->tray_icon()->isVisible());
        QVERIFY(!app_->parent_widget()->isVisible());
        QTRY_COMPARE(running_workers(), std::size_t(0));  // the poll has ended
        mount({key});
        QTest::qWait(200);
        QVERIFY(notices_.empty());
        QCOMPARE(centre_colour(flow_->tray_icon()->icon()), tray_fill(false));
    }

    // Closing the main window ends the poll at once, whatever its interval.
    void poll_ends_with_the_window() {
        start_flow(std::chrono::hours(1));
        QCOMPARE(running_workers(), std::size_t(1));
        app_->close_window();
        QTRY_COMPARE(running_workers(), std::size_t(0));
        QVERIFY(!flow_->tray_icon());
    }

    // Quit in the real window, while an operation's worker runs and an alert
    // holds the input: the alert closes as if dismissed, the window goes,
    // and the worker still finishes its file when the program ends.
    void quit_in_the_real_window() {
        const std::string key = make_drive("key");
        QVERIFY(save_usb_config(key));  // no first-run wizard
        const fs::path out = home_.home() / "written-by-the-operation";
        app_.reset();
        auto window = std::make_unique<KALDRENApp>();
        auto* icon = window->parent_widget()->findChild<QSystemTrayIcon*>();
        QVERIFY(icon);
        QAction* quit = icon->contextMenu()->actions().last();
        QCOMPARE(quit->text(), QStringLiteral("Quit"));
        std::atomic<bool> go{false};
        window->start_worker([&go, out](const UiChannel& ch) {
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::ofstream(out) << "complete";
            ch.log(QStringLiteral("posted after the window closed"));
        });
        QTimer::singleShot(100, [quit] { quit->trigger(); });
        // No drive mounted: the guard's alert opens and waits for the user.
        QCOMPARE(window->_require_usb(), std::nullopt);
        QTRY_VERIFY(!window->parent_widget());
        QCOMPARE(KalModalBase::active(), nullptr);
        QVERIFY(!fs::exists(out));
        go = true;
        window.reset();  // what the program's end does: waits for the worker
        QVERIFY(fs::exists(out));
        std::ifstream in(out);
        std::string content;
        in >> content;
        QCOMPARE(content, std::string("complete"));
    }

    // Without a tray nothing is built and nothing runs.
    void no_tray_no_icon() {
        TRAY = false;
        start_flow();
        QVERIFY(!flow_->tray_icon());
        QCOMPARE(running_workers(), std::size_t(0));
    }
};

KALDREN_GUI_TEST_MAIN(TrayTest)
#include "test_tray.moc"
