// The main window: start-up, drive selector, binding, guards, console,
// toasts, statistics and the posting mechanism.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "core/audit_log.h"
#include "core/paths.h"
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/main/main_logic.h"
#include "gui/main/screen_fit.h"
#include "gui/support/main_window_probe.h"
#include "gui/theme/app_theme.h"
#include "gui/theme/canvas.h"
#include "gui/theme/kal_modal.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_post.h"
#include "gui/theme/ui_script.h"
#include "gui_test_env.h"
#include "usb/bindings.h"
#include "usb/drives.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

struct Line {
    QString text;
    QColor colour;
};

using Probe = KALDRENAppProbe;

QWidget* win(const KALDRENApp& app) {
    return app.parent_widget();
}
QPlainTextEdit* console_of(const KALDRENApp& app) {
    return win(app)->findChild<QPlainTextEdit*>("console");
}
QComboBox* combo(const KALDRENApp& app) {
    return win(app)->findChild<QComboBox*>("usb_combo");
}
QLabel* stat(const KALDRENApp& app, const char* key) {
    auto* cell = win(app)->findChild<QFrame*>(QStringLiteral("stat_") + key);
    return cell ? cell->findChild<QLabel*>("value") : nullptr;
}
Canvas* dot(const KALDRENApp& app) {
    return win(app)->findChild<Canvas*>("status_dot");
}
QLabel* portable_label(const KALDRENApp& app) {
    return win(app)->findChild<QLabel*>("portable_label");
}

std::vector<Line> console_lines(const KALDRENApp& app) {
    std::vector<Line> out;
    for (QTextBlock b = console_of(app)->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty()) continue;
        out.push_back({b.text(), b.begin().fragment().charFormat().foreground().color()});
    }
    return out;
}

QString arrow(const QString& s) {
    return QString::fromUtf8("\u203a ") + s;
}

QList<QLabel*> toasts(const KALDRENApp& app) {
    return win(app)->findChildren<QLabel*>("toast", Qt::FindDirectChildrenOnly);
}

QStringList combo_items(const KALDRENApp& app) {
    QStringList l;
    for (int i = 0; i < combo(app)->count(); ++i) l << combo(app)->itemText(i);
    return l;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;
    std::unique_ptr<test::TempDir> drives_;
    std::vector<std::string> mounted_;  // what the mount table lists right now
    std::unique_ptr<KALDRENApp> app_;

    // A folder that the mount table can list as a removable drive.
    std::string make_drive(const std::string& name) {
        const fs::path p = drives_->path() / name;
        fs::create_directories(p);
        return p.string();
    }
    void mount_only(std::vector<std::string> paths) { mounted_ = std::move(paths); }
    void start() { app_ = std::make_unique<KALDRENApp>(); }
    QPushButton* button(const char* name) { return win(*app_)->findChild<QPushButton*>(name); }

  private slots:
    void initTestCase() {
        test::quiet_offscreen_warnings();
        set_partition_source([this] {
            std::vector<Partition> parts;
            for (const std::string& m : mounted_) parts.push_back({"/dev/sdx1", m, "vfat", "rw"});
            return parts;
        });
    }
    void cleanupTestCase() { set_partition_source(nullptr); }

    void init() {
        ui_script::reset();
        ui_script::set_strict(true);
        home_.reset();
        drives_ = std::make_unique<test::TempDir>();
        mounted_.clear();
    }
    void cleanup() { app_.reset(); }

    void startup_lines_without_drives() {
        start();
        const auto lines = console_lines(*app_);
        QCOMPARE(lines.size(), std::size_t(3));
        QCOMPARE(lines[0].text, arrow("KALDREN v4.0 ready."));
        QCOMPARE(lines[0].colour, QColor(C.text_dim));
        QCOMPARE(lines[1].text, arrow("Configure a USB key binding before operating."));
        QCOMPARE(lines[1].colour, QColor(C.text_dim));
        QCOMPARE(lines[2].text, arrow("No removable drives detected."));
        QCOMPARE(lines[2].colour, QColor(C.warning));
        QCOMPARE(app_->usb_var(), NO_DRIVES_TEXT);
        QCOMPARE(portable_label(*app_)->text(), QString());
        QCOMPARE(win(*app_)->windowTitle(),
                 QString::fromUtf8("KALDREN v4.0  \u2014  Advanced Encryption Suite  [CORVANE]"));
        // 620 x 920 where the screen holds it; on a shorter screen (like the
        // test's) as high as it holds, and wider by the scroll bar.
        const QRect avail = win(*app_)->screen()->availableGeometry();
        if (avail.height() - FRAME_ALLOWANCE_Y >= 920) {
            QCOMPARE(win(*app_)->size(), QSize(620, 920));
        } else {
            QCOMPARE(win(*app_)->height(), avail.height() - FRAME_ALLOWANCE_Y);
            QCOMPARE(win(*app_)->width(), 620 + SCROLL_BAR_WIDTH);
        }
    }

    void startup_lines_portable_with_drives() {
        home_.reset(/*portable=*/true);
        QVERIFY(detail::IS_PORTABLE);
        mount_only({make_drive("a"), make_drive("b")});
        start();
        const auto lines = console_lines(*app_);
        QCOMPARE(lines.size(), std::size_t(3));
        QCOMPARE(lines[0].text, arrow("KALDREN v4.0 ready. [PORTABLE]"));
        QCOMPARE(lines[2].text, arrow("Found 2 removable drive(s)."));
        QCOMPARE(lines[2].colour, QColor(C.text_dim));
        QCOMPARE(portable_label(*app_)->text(), QString::fromUtf8("  \u26A1 PORTABLE"));
        QCOMPARE(app_->usb_var(), QString::fromStdString(mounted_[0]));
    }

    void stats_cells_without_a_stats_file() {
        QVERIFY(!fs::exists(STATS_FILE));
        start();
        QCOMPARE(stat(*app_, "files_encrypted")->text(), QString("0"));
        QCOMPARE(stat(*app_, "files_decrypted")->text(), QString("0"));
        QCOMPARE(stat(*app_, "bytes_encrypted")->text(), QString("0.0 B"));
    }

    void stats_cells_from_the_file_and_bad_values() {
        std::ofstream(STATS_FILE)
            << R"({"files_encrypted": 3, "files_decrypted": 1, "bytes_encrypted": 1536})";
        start();
        QCOMPARE(stat(*app_, "files_encrypted")->text(), QString("3"));
        QCOMPARE(stat(*app_, "files_decrypted")->text(), QString("1"));
        QCOMPARE(stat(*app_, "bytes_encrypted")->text(), QString("1.5 KB"));
        std::ofstream(STATS_FILE) << R"({"files_encrypted": "many"})";
        app_->_refresh_stats();  // unusable values leave the cells as they were
        QCOMPARE(stat(*app_, "files_encrypted")->text(), QString("3"));
        // A counter stopped at its largest value shows as stored, never as -1.
        std::ofstream(STATS_FILE) << R"({"files_encrypted": 18446744073709551615,)"
                                  << R"( "bytes_encrypted": 1e300})";
        app_->_refresh_stats();
        QCOMPARE(stat(*app_, "files_encrypted")->text(), QString("18446744073709551615"));
        QCOMPARE(stat(*app_, "files_decrypted")->text(), QString("0"));
    }

    void browse_adds_and_refresh_removes() {
        const std::string d = make_drive("usb");
        mount_only({d});
        test::TempDir folder;
        start();
        ui_script::answer_chooser({test::qs(folder.path())});
        button("btn_browse")->click();
        QCOMPARE(ui_script::choosers_seen().back().title,
                 QString("Select USB drive or directory to use as hardware key"));
        QCOMPARE(combo_items(*app_),
                 QStringList({QString::fromStdString(d), test::qs(folder.path())}));
        QCOMPARE(app_->usb_var(), test::qs(folder.path()));
        QCOMPARE(console_lines(*app_).back().text,
                 arrow("Manual path selected: " + test::qs(folder.path())));
        QCOMPARE(console_lines(*app_).back().colour, QColor(C.accent));

        ui_script::answer_chooser({test::qs(folder.path())});  // the same folder again: listed once
        button("btn_browse")->click();
        QCOMPARE(combo(*app_)->count(), 2);

        ui_script::answer_chooser({});  // cancelled: nothing changes
        button("btn_browse")->click();
        QCOMPARE(combo(*app_)->count(), 2);

        button("btn_refresh_usb")->click();
        QCOMPARE(combo_items(*app_), QStringList({QString::fromStdString(d)}));
        QCOMPARE(app_->usb_var(), QString::fromStdString(d));
        QCOMPARE(console_lines(*app_).back().text, arrow("Found 1 removable drive(s)."));
    }

    void bind_with_the_placeholder_writes_nothing() {
        start();
        ui_script::click("btn_ok");
        button("btn_set_secure_usb_drive")->click();
        const auto& seen = ui_script::modals_seen().back();
        QCOMPARE(seen.kind, QString("warning"));
        QCOMPARE(seen.title, QString("No Drive Selected"));
        QCOMPARE(seen.message, QString("Select a valid USB drive from the list first."));
        QVERIFY(!fs::exists(KEY_FILE));
        QVERIFY(load_audit_log().empty() || load_audit_log().back().operation != "USB_BIND");
    }

    void bind_a_real_folder() {
        const std::string d = make_drive("key");
        mount_only({d});
        start();
        button("btn_set_secure_usb_drive")->click();
        const std::optional<std::string> id = get_usb_identifier(d);
        QVERIFY(id);
        QCOMPARE(load_usb_id(), id);
        const QString shorter = QString::fromStdString(id->substr(0, 12)) + QChar(0x2026);
        QCOMPARE(console_lines(*app_).back().text, arrow("USB binding saved: ID " + shorter));
        QCOMPARE(console_lines(*app_).back().colour, QColor(C.success));
        QCOMPARE(toasts(*app_).size(), 1);
        QCOMPARE(toasts(*app_).front()->text(),
                 QString::fromUtf8("USB drive configured  \u00b7  ") + shorter);
        QCOMPARE(toasts(*app_).front()->palette().color(QPalette::Window), QColor(C.success));
        const auto log = load_audit_log();
        QVERIFY(!log.empty());
        QCOMPARE(log.back().operation, std::string("USB_BIND"));
        QCOMPARE(log.back().target, d);
        QCOMPARE(log.back().result, std::string("OK"));
        QCOMPARE(log.back().usb, id->substr(0, 12) + "\u2026");
        QVERIFY(ui_script::modals_seen().empty());

        app_->_poll_usb_dot();
        QCOMPARE(Probe::dot_fill(*app_), QColor(present_dot_colour(Probe::pulse_phase(*app_))));
        QCOMPARE(dot(*app_)->accessibleDescription(), QString("authorised drive connected"));
    }

    void bind_of_a_vanished_folder_reports_the_identifier() {
        const std::string d = make_drive("gone");
        mount_only({d});
        start();
        fs::remove(d);
        ui_script::click("btn_ok");
        button("btn_set_secure_usb_drive")->click();
        QCOMPARE(console_lines(*app_).back().text, arrow("Failed to retrieve device identifier."));
        QCOMPARE(console_lines(*app_).back().colour, QColor(C.error));
        QCOMPARE(ui_script::modals_seen().back().title, QString("USB Error"));
        QCOMPARE(ui_script::modals_seen().back().message,
                 QString("Could not read device identifier for the selected drive."));
        QVERIFY(!fs::exists(KEY_FILE));
    }

    void guards_with_nothing_bound() {
        start();
        const std::size_t lines_before = console_lines(*app_).size();
        ui_script::click("btn_ok");
        QCOMPARE(app_->_require_usb(), std::nullopt);
        ui_script::dismiss();
        QCOMPARE(app_->_require_usb_path(), std::nullopt);
        for (const auto& seen : ui_script::modals_seen()) {
            QCOMPARE(seen.kind, QString("error"));
            QCOMPARE(seen.title, QString("No USB Binding"));
            QCOMPARE(seen.message,
                     QString("No USB binding configured.\n\nSet a secure USB drive first."));
        }
        QCOMPARE(ui_script::modals_seen().size(), std::size_t(2));
        QCOMPARE(console_lines(*app_).size(), lines_before);
        app_->_poll_usb_dot();
        QCOMPARE(Probe::dot_fill(*app_), QColor(C.text_dim));
        QCOMPARE(dot(*app_)->accessibleDescription(), QString("no binding exists yet"));
    }

    void guards_with_the_bound_drive_absent() {
        const std::string d = make_drive("key");
        mount_only({d});
        QVERIFY(save_usb_config(d));
        mount_only({});
        start();
        std::size_t lines = console_lines(*app_).size();
        ui_script::click("btn_ok");
        QCOMPARE(app_->_require_usb(), std::nullopt);
        QCOMPARE(console_lines(*app_).size(), lines + 1);
        QCOMPARE(console_lines(*app_).back().text,
                 arrow(QString::fromUtf8("Authorised USB not detected \u2014 aborted.")));
        QCOMPARE(console_lines(*app_).back().colour, QColor(C.error));
        lines = console_lines(*app_).size();
        ui_script::click("btn_ok");
        QCOMPARE(app_->_require_usb_path(), std::nullopt);
        QCOMPARE(console_lines(*app_).size(), lines);  // the path guard logs nothing
        QCOMPARE(ui_script::modals_seen().size(), std::size_t(2));
        for (const auto& seen : ui_script::modals_seen()) {
            QCOMPARE(seen.title, QString("USB Not Found"));
            QCOMPARE(seen.message, QString("Authorised USB drive not detected.\n\nConnect the "
                                           "correct drive and try again."));
        }
        app_->_poll_usb_dot();
        QCOMPARE(Probe::dot_fill(*app_), QColor(C.warning));
        QCOMPARE(dot(*app_)->accessibleDescription(), QString("configured but USB not plugged in"));
        QCOMPARE(QAccessible::queryAccessibleInterface(dot(*app_))->text(QAccessible::Description),
                 QString("configured but USB not plugged in"));
    }

    void guards_with_two_bound_drives_only_the_second_mounted() {
        const std::string first = make_drive("first"), second = make_drive("second");
        mount_only({first, second});
        const auto id1 = save_usb_config(first);
        const auto id2 = save_usb_config(second);
        QVERIFY(id1 && id2 && *id1 != *id2);
        mount_only({second});
        start();
        QCOMPARE(app_->_require_usb(), id1);  // the first bound identifier
        QCOMPARE(app_->_require_usb_path(), std::optional<std::string>(second));
        QVERIFY(ui_script::modals_seen().empty());
    }

    void browsed_folder_can_be_bound_but_guards_refuse_it() {
        start();
        test::TempDir folder;
        ui_script::answer_chooser({test::qs(folder.path())});
        app_->_browse_usb();
        app_->set_usb();
        QVERIFY(load_usb_id());
        ui_script::click("btn_ok");
        QCOMPARE(app_->_require_usb(), std::nullopt);
        QCOMPARE(ui_script::modals_seen().back().title, QString("USB Not Found"));
        app_->_poll_usb_dot();
        QCOMPARE(Probe::dot_fill(*app_), QColor(C.warning));
    }

    void log_from_a_worker_keeps_its_order() {
        start();
        const std::size_t before = console_lines(*app_).size();
        std::thread worker([this] {
            for (int i = 0; i < 200; ++i)
                app_->_log(QStringLiteral("line %1").arg(i),
                           i % 2 ? LogLevel::Success : LogLevel::Dim);
        });
        worker.join();
        QTRY_COMPARE(console_lines(*app_).size(), before + 200);
        const auto lines = console_lines(*app_);
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(lines[before + i].text, arrow(QStringLiteral("line %1").arg(i)));
            QCOMPARE(lines[before + i].colour, QColor(i % 2 ? C.success : C.text_dim));
        }
        app_->_log("plain");
        QCOMPARE(console_lines(*app_).back().colour, QColor(C.accent));
    }

    void posted_work_runs_in_order_and_not_after_the_window() {
        start();
        std::vector<int> order;
        std::thread worker([&] {
            app_->post(40, [&] { order.push_back(3); });
            app_->post(0, [&] { order.push_back(1); });
            app_->post(40, [&] { order.push_back(4); });
            app_->post(0, [&] { order.push_back(2); });
        });
        worker.join();
        QTRY_COMPARE(order.size(), std::size_t(4));
        QCOMPARE(order, (std::vector<int>{1, 2, 3, 4}));

        bool ran = false;
        app_->post(0, [&] { ran = true; });
        app_.reset();
        QTest::qWait(20);
        QVERIFY(!ran);  // the window was gone before the work was taken
    }

    void two_toasts_are_both_shown_and_each_leaves() {
        start();
        app_->_toast("first", AlertKind::Warning, 400);
        QTest::qWait(100);
        app_->_toast("second", AlertKind::Info, 400);
        QCOMPARE(toasts(*app_).size(), 2);
        const ToastPlacement at = toast_placement(win(*app_)->width(), win(*app_)->height());
        QTRY_COMPARE(toasts(*app_).back()->y(), at.y_rest);
        for (QLabel* t : toasts(*app_)) QCOMPARE(t->width(), TOAST_WIDTH);
        QCOMPARE(toasts(*app_).front()->palette().color(QPalette::Window), QColor(C.warning));
        QCOMPARE(toasts(*app_).back()->palette().color(QPalette::Window), QColor(C.accent));
        QTRY_COMPARE(toasts(*app_).size(), 0);
    }

    void title_stays_right_aligned() {
        start();
        for (int w : {620, 900, 500}) {
            win(*app_)->resize(w, 920);
            QTRY_COMPARE(Probe::title_box(*app_).right(), qreal(Probe::title_width(*app_) - 4));
        }
        app_->_pulse_title();
        QCOMPARE(Probe::title_fill(*app_), QColor(pulse_title_colour(Probe::pulse_phase(*app_))));
    }

    void startup_audit_line() {
        const std::string d = make_drive("key");
        mount_only({d});
        const auto id = save_usb_config(d);
        start();
        QTRY_VERIFY(!load_audit_log().empty() && load_audit_log().back().operation == "STARTUP");
        QCOMPARE(load_audit_log().back().target, std::string("KALDREN"));
        QCOMPARE(load_audit_log().back().usb, id->substr(0, 12) + "\u2026");
    }

    void ctrl_r_refreshes_the_list() {
        mount_only({make_drive("usb")});
        start();
        QVERIFY(QTest::qWaitForWindowActive(win(*app_)));
        test::TempDir folder;
        ui_script::answer_chooser({test::qs(folder.path())});
        app_->_browse_usb();
        QCOMPARE(combo(*app_)->count(), 2);
        QTest::keyClick(win(*app_), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(combo(*app_)->count(), 1);

        // The console, when it has the focus, leaves the window's shortcuts alone.
        ui_script::answer_chooser({test::qs(folder.path())});
        app_->_browse_usb();
        console_of(*app_)->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), console_of(*app_));
        QTest::keyClick(console_of(*app_), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(combo(*app_)->count(), 1);
    }

    void drop_zone_idle_hint() {
        start();
        const Canvas* cv = win(*app_)->findChild<Canvas*>("drop_zone");
        bool found = false;
        for (int id = 1; id < 100; ++id)
            if (const Canvas::Item* it = cv->item(id); it && it->kind == Canvas::Kind::Text)
                found = found ||
                        it->text == (DND ? QString::fromUtf8(
                                               "DROP FILES OR FOLDERS  \u00b7  or click to browse")
                                         : QString("CLICK TO SELECT FILE OR FOLDER"));
        QVERIFY(found);
    }

    // ---- life of the window --------------------------------------------------

    void closing_the_window_while_a_worker_logs_and_posts() {
        start();
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        int ran = 0;
        app_->start_worker([&](const UiChannel& ch) {
            while (!stop) {
                ch.log(QStringLiteral("tick %1").arg(sent.load()), LogLevel::Dim);
                ch.post(0, [&ran] { ++ran; });
                ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // A thread that uses the any-thread service directly, as the Part allows.
        std::thread direct([&] {
            while (!stop) {
                app_->_log("direct", LogLevel::Info);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QTRY_VERIFY(ran > 20);
        QVERIFY(console_lines(*app_).size() > 20);

        win(*app_)->close();  // the user closes the window
        QTRY_VERIFY(!app_->parent_widget());
        const int ran_at_close = ran;
        const int sent_at_close = sent;
        QTRY_VERIFY(sent > sent_at_close + 20);  // the worker goes on, into the void
        QTest::qWait(20);
        QCOMPARE(ran, ran_at_close);  // nothing posted after the close ran

        // The other services do nothing harmful without a window.
        app_->_toast("late");
        app_->_refresh_stats();
        app_->refresh_usb_list();
        app_->_poll_usb_dot();
        app_->_pulse_title();
        app_->set_usb();
        QCOMPARE(app_->_require_usb(), std::nullopt);
        QVERIFY(ui_script::modals_seen().empty());

        stop = true;
        direct.join();
        app_.reset();  // waits for the worker
    }

    void closing_the_window_while_an_alert_is_open() {
        start();
        ui_script::set_strict(false);  // the alert waits; the window goes under it
        QTimer::singleShot(100, win(*app_), [this] { win(*app_)->close(); });
        QCOMPARE(app_->_require_usb(), std::nullopt);  // what the tray's Quit does
        QTRY_VERIFY(!app_->parent_widget());
        QCOMPARE(KalModalBase::active(), nullptr);
        QCOMPARE(ui_script::modals_seen().size(), std::size_t(1));
        // A flow that goes on after its alert opens nothing more.
        QCOMPARE(app_->_require_usb_path(), std::nullopt);
        app_->_log("after the window");
        QCOMPARE(ui_script::modals_seen().size(), std::size_t(1));
        app_.reset();
    }

    void destroying_the_application_waits_for_its_workers() {
        start();
        std::atomic<bool> finished{false};
        app_->start_worker([&](const UiChannel& ch) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ch.log("done");
            finished = true;
        });
        app_.reset();
        QVERIFY(finished);  // the operation was not cut off
    }

    // ---- keyboard and screen readers -----------------------------------------

    void every_control_is_reached_by_tab_in_order() {
        start();
        QVERIFY(QTest::qWaitForWindowActive(win(*app_)));
        // Nothing shows a focus frame until the user presses Tab.
        QTRY_COMPARE(QApplication::focusWidget(), win(*app_));
        QStringList names;
        for (int i = 0; i < 17; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            names << QAccessible::queryAccessibleInterface(f)->text(QAccessible::Name);
        }
        QCOMPARE(names, QStringList({"INFO", "HELP", "BACKUP", "USB key status", "USB drive",
                                     "Refresh drive list", "BROWSE", "SET SECURE USB DRIVE",
                                     "ANALYSIS", "CLEANUP", "BINDINGS", "AUDIT LOG", "ENCRYPT",
                                     "DECRYPT", "VERIFY", "Drop zone", "Console"}));
        // Every control among them is a button with a press action.
        for (QAbstractButton* b : win(*app_)->findChildren<QAbstractButton*>()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            QVERIFY(!a->text(QAccessible::Name).isEmpty());
            QVERIFY(a->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
        }
        QAccessibleInterface* zone =
            QAccessible::queryAccessibleInterface(win(*app_)->findChild<Canvas*>("drop_zone"));
        QVERIFY(zone->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        QCOMPARE(zone->text(QAccessible::Description),
                 DND ? QString::fromUtf8("DROP FILES OR FOLDERS  \u00b7  or click to browse")
                     : QString("CLICK TO SELECT FILE OR FOLDER"));

        // Space presses the focused button: binding with the placeholder warns.
        ui_script::click("btn_ok");
        QWidget* bind = button("btn_set_secure_usb_drive");
        bind->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bind, Qt::Key_Space);
        QCOMPARE(ui_script::modals_seen().back().title, QString("No Drive Selected"));
        QTRY_COMPARE(QApplication::focusWidget(), bind);  // back where it was
    }

    void small_screens_scroll_and_the_console_gives_up_height() {
        start();
        QWidget* w = win(*app_);
        auto* bar = w->findChild<QScrollArea*>("main_scroll")->verticalScrollBar();
        // The window can be made as small as a 768-pixel screen needs.
        QVERIFY(w->minimumHeight() <= 768 - FRAME_ALLOWANCE_Y - 40);
        QVERIFY(w->minimumWidth() <= 620);

        w->resize(620, 920);
        QTRY_COMPARE(w->height(), 920);
        QTRY_VERIFY(!bar->isVisible());
        const int tall = console_of(*app_)->height();
        const int line = QFontMetrics(console_of(*app_)->font()).lineSpacing();
        QVERIFY(tall >= 5 * line);

        w->resize(620, 680);
        QTRY_COMPARE(w->height(), 680);
        QTRY_VERIFY(bar->isVisible());  // the rest is reached by scrolling
        QVERIFY(console_of(*app_)->height() < tall);
        QVERIFY(console_of(*app_)->height() >= 2 * line);
    }
};

KALDREN_GUI_TEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
