// The main window: start-up, drive selector, binding, guards, console,
// toasts, statistics and the posting mechanism.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <fstream>
#include <thread>

#include "core/audit_log.h"
#include "core/paths.h"
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/main/main_logic.h"
#include "gui/main/ui_post.h"
#include "gui/theme/canvas.h"
#include "gui/theme/palette.h"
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

std::vector<Line> console_lines(const KALDRENApp& app) {
    std::vector<Line> out;
    for (QTextBlock b = app.console->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty()) continue;
        out.push_back({b.text(), b.begin().fragment().charFormat().foreground().color()});
    }
    return out;
}

QString arrow(const QString& s) {
    return QString::fromUtf8("\u203a ") + s;
}

QList<QLabel*> toasts(const KALDRENApp& app) {
    return app.root->findChildren<QLabel*>("toast", Qt::FindDirectChildrenOnly);
}

QStringList combo_items(const KALDRENApp& app) {
    QStringList l;
    for (int i = 0; i < app.usb_combo->count(); ++i) l << app.usb_combo->itemText(i);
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
    QPushButton* button(const char* name) { return app_->root->findChild<QPushButton*>(name); }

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
        QCOMPARE(app_->_portable_lbl->text(), QString());
        QCOMPARE(app_->root->windowTitle(),
                 QString::fromUtf8("KALDREN v4.0  \u2014  Advanced Encryption Suite  [CORVANE]"));
        QCOMPARE(app_->root->size(), QSize(620, 920));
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
        QCOMPARE(app_->_portable_lbl->text(), QString::fromUtf8("  \u26A1 PORTABLE"));
        QCOMPARE(app_->usb_var(), QString::fromStdString(mounted_[0]));
    }

    void stats_cells_without_a_stats_file() {
        QVERIFY(!fs::exists(STATS_FILE));
        start();
        QCOMPARE(app_->_stat_cells.at("files_encrypted").val->text(), QString("0"));
        QCOMPARE(app_->_stat_cells.at("files_decrypted").val->text(), QString("0"));
        QCOMPARE(app_->_stat_cells.at("bytes_encrypted").val->text(), QString("0.0 B"));
    }

    void stats_cells_from_the_file_and_bad_values() {
        std::ofstream(STATS_FILE)
            << R"({"files_encrypted": 3, "files_decrypted": 1, "bytes_encrypted": 1536})";
        start();
        QCOMPARE(app_->_stat_cells.at("files_encrypted").val->text(), QString("3"));
        QCOMPARE(app_->_stat_cells.at("files_decrypted").val->text(), QString("1"));
        QCOMPARE(app_->_stat_cells.at("bytes_encrypted").val->text(), QString("1.5 KB"));
        std::ofstream(STATS_FILE) << R"({"files_encrypted": "many"})";
        app_->_refresh_stats();  // unusable values leave the cells as they were
        QCOMPARE(app_->_stat_cells.at("files_encrypted").val->text(), QString("3"));
        // A counter stopped at its largest value shows as stored, never as -1.
        std::ofstream(STATS_FILE) << R"({"files_encrypted": 18446744073709551615,)"
                                  << R"( "bytes_encrypted": 1e300})";
        app_->_refresh_stats();
        QCOMPARE(app_->_stat_cells.at("files_encrypted").val->text(),
                 QString("18446744073709551615"));
        QCOMPARE(app_->_stat_cells.at("files_decrypted").val->text(), QString("0"));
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
        QCOMPARE(app_->usb_combo->count(), 2);

        ui_script::answer_chooser({});  // cancelled: nothing changes
        button("btn_browse")->click();
        QCOMPARE(app_->usb_combo->count(), 2);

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
        QCOMPARE(app_->_dot_cv->item(app_->_dot_oval)->fill,
                 QColor(present_dot_colour(app_->_pulse_t)));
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
        QCOMPARE(app_->_dot_cv->item(app_->_dot_oval)->fill, QColor(C.text_dim));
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
        QCOMPARE(app_->_dot_cv->item(app_->_dot_oval)->fill, QColor(C.warning));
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
        QCOMPARE(app_->_dot_cv->item(app_->_dot_oval)->fill, QColor(C.warning));
    }

    void log_from_a_worker_keeps_its_order() {
        start();
        const std::size_t before = console_lines(*app_).size();
        std::thread worker([this] {
            for (int i = 0; i < 200; ++i)
                app_->_log(QStringLiteral("line %1").arg(i), i % 2 ? "success" : "dim");
        });
        worker.join();
        QTRY_COMPARE(console_lines(*app_).size(), before + 200);
        const auto lines = console_lines(*app_);
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(lines[before + i].text, arrow(QStringLiteral("line %1").arg(i)));
            QCOMPARE(lines[before + i].colour, QColor(i % 2 ? C.success : C.text_dim));
        }
        app_->_log("odd level", "shout");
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
        app_->_toast("first", "warning", 400);
        QTest::qWait(100);
        app_->_toast("second", "strange", 400);
        QCOMPARE(toasts(*app_).size(), 2);
        const ToastPlacement at = toast_placement(app_->root->width(), app_->root->height());
        QTRY_COMPARE(toasts(*app_).back()->y(), at.y_rest);
        for (QLabel* t : toasts(*app_)) QCOMPARE(t->width(), TOAST_WIDTH);
        QCOMPARE(toasts(*app_).front()->palette().color(QPalette::Window), QColor(C.warning));
        QCOMPARE(toasts(*app_).back()->palette().color(QPalette::Window), QColor(C.accent));
        QTRY_COMPARE(toasts(*app_).size(), 0);
    }

    void title_stays_right_aligned() {
        start();
        for (int w : {620, 900, 500}) {
            app_->root->resize(w, 920);
            QTRY_COMPARE(app_->_title_cv->text_box(app_->_title_item).right(),
                         qreal(app_->_title_cv->width() - 4));
        }
        const QColor before = app_->_title_cv->item(app_->_title_item)->fill;
        app_->_pulse_title();
        QCOMPARE(app_->_title_cv->item(app_->_title_item)->fill,
                 QColor(pulse_title_colour(app_->_pulse_t)));
        Q_UNUSED(before);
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
        QVERIFY(QTest::qWaitForWindowActive(app_->root));
        test::TempDir folder;
        ui_script::answer_chooser({test::qs(folder.path())});
        app_->_browse_usb();
        QCOMPARE(app_->usb_combo->count(), 2);
        QTest::keyClick(app_->root, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(app_->usb_combo->count(), 1);
    }

    void drop_zone_idle_hint() {
        start();
        const Canvas* cv = app_->_drop_cv;
        bool found = false;
        for (int id = 1; id < 100; ++id)
            if (const Canvas::Item* it = cv->item(id); it && it->kind == Canvas::Kind::Text)
                found = found ||
                        it->text == (DND ? QString::fromUtf8(
                                               "DROP FILES OR FOLDERS  \u00b7  or click to browse")
                                         : QString("CLICK TO SELECT FILE OR FOLDER"));
        QVERIFY(found);
    }
};

KALDREN_GUI_TEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
