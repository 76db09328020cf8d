// The drive analysis and clean-up windows on a real drive (a tmpfs when the
// tests run as root, else a temporary folder) with real containers, attempt
// counters and reset files.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/attempts.h"
#include "access/reset_password.h"
#include "core/paths.h"
#include "engine/file_ops.h"
#include "gui/flows/usb_tool_flows.h"
#include "gui/manage/analysis_text.h"
#include "gui/manage/styled_text.h"
#include "gui/manage/usb_analysis_modal.h"
#include "gui/manage/usb_cleanup_modal.h"
#include "gui/support/fake_services.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_script.h"
#include "gui/theme/workers.h"
#include "gui_test_env.h"
#include "support/mounts.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;
using test::FakeServices;

namespace {

// The same 64-character key is used for every sample container.
const std::string kUsbId(64, 'c');
// A container whose name is 39 characters long (31 + ".kaldren").
const std::string kLongName = "quarterly-report-final-draft-v2.kaldren";

// Services whose workers wait until the test lets them go, so that the
// order in which scans finish is the test's choice.
class HeldServices : public FakeServices {
  public:
    // While hold is true, start_worker stores the job instead of running it. Jobs are then
    // numbered 0, 1, 2… in the order they were started.
    bool hold = true;
    std::vector<std::function<void(const UiChannel&)>> held;
    void start_worker(std::function<void(const UiChannel&)> work) override {
        if (hold)
            held.push_back(std::move(work));
        else
            FakeServices::start_worker(std::move(work));
    }
    // Runs the i-th stored job through the ordinary worker start. The moved-from entry stays in
    // the vector, so later indices do not shift. An index that was never stored throws from at().
    void release(std::size_t i) { FakeServices::start_worker(std::move(held.at(i))); }
};

// The drive: a tmpfs of its own where the tests may mount one.
class Drive {
  public:
    // A 4 MB tmpfs is used when it can be mounted. Otherwise a temporary folder stands in, and
    // remount() is only useful on the mount, which is why tests that need it check is_mount()
    // first.
    Drive() : mount_("4m") {
        if (!mount_.ok()) folder_.emplace();
    }
    fs::path path() const { return mount_.ok() ? mount_.path() : folder_->path(); }
    fs::path operator/(const std::string& name) const { return path() / name; }
    bool is_mount() const { return mount_.ok(); }
    bool remount(bool read_only) { return mount_.remount(read_only); }

  private:
    test::TmpfsMount mount_;
    std::optional<test::TempDir> folder_;
};

// Real containers, made once (each costs a key derivation) and copied onto
// the drive by every test that needs them.
struct Samples {
    // Built once in initTestCase and copied with copy_in. The plaintext streams are temporaries,
    // so each file is closed before encrypt_file reads it. The last argument to encrypt_file is
    // what the LIMIT column shows: 0 is shown as ∞ and 3 as 3.
    test::TempDir dir;
    fs::path unlimited, limited;
    Samples() {
        std::ofstream(dir / "quarterly-report-final-draft-v2") << "figures";
        unlimited = encrypt_file(dir / "quarterly-report-final-draft-v2", "pw", kUsbId, 0);
        std::ofstream(dir / "notes.txt") << "notes";
        limited = encrypt_file(dir / "notes.txt", "pw", kUsbId, 3);
    }
};

void copy_in(const fs::path& from, const fs::path& to) {
    // overwrite_existing allows a test to copy onto a name that already exists.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void write_text(const fs::path& p, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line runs.
    std::ofstream(p, std::ios::binary) << text;
}

// Lets every worker end and runs what they posted.
void settle() {
    // After the workers finish, the 30 ms wait gives the event loop time to deliver the results
    // they posted to the window.
    wait_for_workers();
    QTest::qWait(30);
}

// The text always ends in a newline, which would leave an empty last item, so that item is
// dropped.
QStringList lines_of(StyledText* t) {
    QStringList l = t->toPlainText().split('\n');
    if (!l.isEmpty() && l.back().isEmpty()) l.pop_back();
    return l;
}

QColor fg(QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

}  // namespace

class ManageUsbToolsTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;
    // Held in a unique_ptr so the containers are made in initTestCase rather than before the test
    // home exists.
    std::unique_ptr<Samples> samples_;

  private slots:
    void initTestCase() {
        test::quiet_offscreen_warnings();
        samples_ = std::make_unique<Samples>();
        if (!test::is_root()) qInfo("not root: a temporary folder plays the drive");
    }
    void init() {
        home_.reset();
        ui_script::reset();
        ui_script::set_strict(true);
    }

    // ---- analysis ---------------------------------------------------------

    void report_columns() {
        // 1536 bytes is shown as "1.5 KB", and the 39-character name is cut to 35 characters plus
        // "…". Name and size fill 49 characters together, 36 + 7 spaces + 6 here and 9 + 32 + 8 in
        // the second case, the same width as "FILENAME", 37 spaces and "SIZE" in the heading.
        DriveScanEntry e{"/d/" + kLongName, 1536, "valid", 0, "2024-05-01 10:00"};
        QCOMPARE(analysis_line(e),
                 QString::fromUtf8("  quarterly-report-final-draft-v2.kal\u2026       "
                                   "1.5 KB  2024-05-01 10:00       \u221E  \u2713 valid\n"));
        // A limit of -1 is shown as "—", and 12 bytes as "12.0 B". MODIFIED and LIMIT fill 24
        // characters together: 16 + 7 + 1 for the first line and 1 + 22 + 1 here.
        e = {"/d/x.kaldren", 12, "corrupted: File is too small or severely corrupted.", -1,
             "\u2014"};
        QCOMPARE(analysis_line(e),
                 QString::fromUtf8("  x.kaldren") + QString(32, ' ') +
                     QString::fromUtf8("  12.0 B  \u2014") + QString(22, ' ') +
                     QString::fromUtf8("\u2014  \u2715 "
                                       "corrupted: File is too small or severely corrupted.\n"));
        QCOMPARE(limit_text(7), QString("7"));
        QCOMPARE(analysis_heading(), QString("  FILENAME") + QString(37, ' ') + "SIZE  MODIFIED" +
                                         QString(11, ' ') + "LIMIT  STATUS\n");
    }

    void empty_folder_shows_the_tip_and_the_counters_below_it() {
        Drive drive;
        // There is one file that is not a container, and one attempt counter whose container does
        // not exist.
        write_text(drive / "readme.txt", "no containers here");
        increment_attempt_count(drive / "elsewhere.kaldren");
        FakeServices app;
        UsbAnalysisModal m(app, drive.path().string());
        // The "Scanning" status is set synchronously by open(), and "Scan complete" only once the
        // worker's result is delivered.
        m.open();
        QCOMPARE(m.status_line()->text(),
                 QString::fromUtf8("\u27F3  Scanning  %1 \u2026").arg(test::qs(drive.path())));
        // QTRY_COMPARE spins the event loop until the scan result has been delivered.
        QTRY_COMPARE(m.scans_delivered(), 1);
        QCOMPARE(m.status_line()->text(),
                 QString::fromUtf8("\u2713  Scan complete \u2014 ") + test::qs(drive.path()));
        QCOMPARE(fg(m.status_line()), qcolor(C.success));
        const QStringList lines = lines_of(m.results());
        // With no container, the tip comes first and the counter section follows a blank line.
        QCOMPARE(lines.mid(0, 4),
                 QStringList({"  No .kaldren files found in this directory.", "",
                              "  Tip: if your encrypted files are stored locally,",
                              "  use BROWSE to select the folder where they live."}));
        QCOMPARE(lines[4], QString());
        QCOMPARE(lines[5], QString("  LOCKED ATTEMPT COUNTERS  (1 file(s) blocked)"));
        // The counter row shows the first 24 characters of the counter file's name plus "…", with
        // its attempt count.
        QCOMPARE(
            lines[7],
            QString::fromUtf8("  counter %1\u2026  recorded attempts: 1")
                .arg(test::qs(_attempt_slot(drive / "elsewhere.kaldren").filename()).left(24)));
        QCOMPARE(
            lines.back(),
            QString::fromUtf8("  \u2192 Use RESET LOCKED COUNTERS to unblock affected files."));
        QVERIFY(m.results()->text_of("warn").contains("LOCKED ATTEMPT COUNTERS"));
        // The reset button depends only on counters being found: it is enabled here even though
        // there is no container.
        QVERIFY(m.reset_button()->isEnabled());
        QCOMPARE(m.cell_value("TOTAL"), QString("0"));
        QCOMPARE(m.cell_value("DISK USAGE"), QString("0.0 B"));
        m.close_without_value();
    }

    void containers_names_limits_and_states() {
        Drive drive;
        // The long-named container sits at the top level and the limited one in a subfolder, so
        // the scan also looks inside folders. The five-byte file counts as corrupted.
        copy_in(samples_->unlimited, drive / kLongName);
        fs::create_directory(drive / "sub");
        copy_in(samples_->limited, drive / "sub" / "notes.txt.kaldren");
        write_text(drive / "broken.kaldren", "short");
        FakeServices app;
        UsbAnalysisModal m(app, drive.path().string());
        m.open();
        QTRY_COMPARE(m.scans_delivered(), 1);
        QCOMPARE(m.cell_value("TOTAL"), QString("3"));
        QCOMPARE(m.cell_value("VALID"), QString("2"));
        QCOMPARE(m.cell_value("CORRUPTED"), QString("1"));
        const QStringList lines = lines_of(m.results());
        // The five lines are the heading (its own newline removed by lines_of), a 94-character
        // rule and three rows.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], analysis_heading().chopped(1));
        QCOMPARE(lines[1], "  " + QString(94, QChar(0x2500)));
        // The damaged file first, its limit "—"; the 39-character name cut to 35 and "…".
        QVERIFY(lines[2].startsWith("  broken.kaldren "));
        QVERIFY(lines[2].contains(QString::fromUtf8("  \u2014  \u2715 corrupted: ")));
        // The damaged file is always listed first, but the order of the two valid ones is not
        // fixed, so each is picked by its prefix.
        const QString long_line = lines[3].startsWith("  quarterly") ? lines[3] : lines[4];
        QVERIFY(long_line.startsWith(
            QString::fromUtf8("  quarterly-report-final-draft-v2.kal\u2026 ")));
        QVERIFY(long_line.contains(QString::fromUtf8("  \u221E  \u2713 valid")));
        const QString notes = lines[3].startsWith("  notes") ? lines[3] : lines[4];
        // A limit of 3 is right-aligned in its 7-character column.
        QVERIFY(notes.contains("      3  " + QString::fromUtf8("\u2713 valid")));
        QVERIFY(m.results()->text_of("bad").contains("broken.kaldren"));
        QVERIFY(m.results()->text_of("ok").contains("notes.txt.kaldren"));
        // No counter: RESET stays disabled whatever was found.
        QVERIFY(!m.reset_button()->isEnabled());
        m.close_without_value();
    }

    void only_the_newest_scan_is_shown_and_late_results_are_dropped() {
        Drive drive;
        test::TempDir other;
        copy_in(samples_->limited, other / "a.kaldren");
        HeldServices app;
        UsbAnalysisModal m(app, drive.path().string());
        // open() starts scan 0 on the drive, and browsing starts scan 1 on the chosen folder. Both
        // stay held until released.
        m.open();
        ui_script::answer_chooser({test::qs(other.path())});
        m._browse_path();
        QCOMPARE(app.held.size(), std::size_t(2));
        QCOMPARE(test::qs(m.scan_path()), test::qs(other.path()));
        // The newer scan finishes first, the older one after it.
        app.release(1);
        settle();
        app.release(0);
        settle();
        QCOMPARE(m.scans_delivered(), 1);
        QCOMPARE(m.status_line()->text(),
                 QString::fromUtf8("\u2713  Scan complete \u2014 ") + test::qs(other.path()));
        QCOMPARE(m.cell_value("TOTAL"), QString("1"));
        const auto& choosers = ui_script::choosers_seen();
        QCOMPARE(choosers.back().title, QString("Select directory to scan for .kaldren files"));

        // A scan that ends after its window closed changes nothing.
        m._do_refresh();
        m.close_without_value();
        app.release(2);
        settle();
        QCOMPARE(m.scans_delivered(), 1);
    }

    void reset_refused_uses_the_drive_the_window_was_opened_for() {
        Drive drive;
        test::TempDir local;
        copy_in(samples_->limited, local / "a.kaldren");
        // The counter and a reset password are both in the local folder, while the window is
        // opened on the empty drive.
        increment_attempt_count(local / "a.kaldren");
        // A reset file in the browsed folder must not count.
        create_reset_password(local.path(), "local-reset");
        FakeServices app;
        UsbAnalysisModal m(app, drive.path().string());
        m.open();
        QTRY_COMPARE(m.scans_delivered(), 1);
        ui_script::answer_chooser({test::qs(local.path())});
        m._browse_path();
        QTRY_COMPARE(m.scans_delivered(), 2);
        // The browsed folder's scan found the counter, so reset is enabled. The reset password is
        // looked up on the window's drive, which has none, so the request is refused.
        QVERIFY(m.reset_button()->isEnabled());
        ui_script::click("btn_ok");
        m._reset_locked();
        const ui_script::ModalSeen& alert = ui_script::modals_seen().back();
        QCOMPARE(alert.title, QString("Reset Not Available"));
        QCOMPARE(alert.kind, QString("error"));
        QCOMPARE(alert.message, QString("No reset password configured for this USB."));
        // The refusal cleared nothing.
        QCOMPARE(m.counters().size(), std::size_t(1));
        m.close_without_value();
    }

    void reset_wrong_cancelled_and_right_then_refresh() {
        Drive drive;
        copy_in(samples_->limited, drive / "a.kaldren");
        increment_attempt_count(drive / "a.kaldren");
        create_reset_password(drive.path(), "reset-pw");
        FakeServices app;
        UsbAnalysisModal m(app, drive.path().string());
        m.open();
        QTRY_COMPARE(m.scans_delivered(), 1);
        QCOMPARE(m.counters().size(), std::size_t(1));

        // Registers the answer for the next password window. It first records the status label,
        // which shows the counts from before this attempt, then types the password and presses
        // reset. status points to a local that outlives every answer.
        auto answer_reset = [](const char* pw, QString* status = nullptr) {
            ui_script::answer_modal([pw, status](KalModalBase& d) {
                if (status) *status = d.window()->findChild<QLabel*>("status")->text();
                d.window()->findChild<QLineEdit*>("pw_entry")->setText(pw);
                d.window()->findChild<QPushButton*>("btn_reset")->click();
            });
        };
        QString status;
        // A wrong password leaves 2 of its 3 tries, and its alert is answered by the queued
        // btn_ok.
        answer_reset("wrong", &status);
        ui_script::click("btn_ok");
        m._reset_locked();
        QCOMPARE(status, QString::fromUtf8("Resets used: 0/3  \u00B7  Wrong reset-password "
                                           "attempts: 0/3"));
        QCOMPARE(ui_script::modals_seen().back().title, QString("Reset Failed"));
        QCOMPARE(ui_script::modals_seen().back().kind, QString("error"));
        QCOMPARE(ui_script::modals_seen().back().message,
                 QString("Wrong reset password. 2 attempt(s) left before permanent lock."));
        QCOMPARE(m.counters().size(), std::size_t(1));

        // Dismissing closes the password window with no answer, so only that window is added to
        // modals_seen and no alert follows.
        ui_script::dismiss();  // the password window closed: nothing happens
        const std::size_t before = ui_script::modals_seen().size();
        m._reset_locked();
        QCOMPARE(ui_script::modals_seen().size(), before + 1);

        // The earlier wrong password now shows as 1/3. A correct one uses the first of 3 resets
        // and clears the counter.
        answer_reset("reset-pw", &status);
        ui_script::click("btn_ok");
        m._reset_locked();
        QCOMPARE(status, QString::fromUtf8("Resets used: 0/3  \u00B7  Wrong reset-password "
                                           "attempts: 1/3"));
        QCOMPARE(ui_script::modals_seen().back().title, QString("Counters Reset"));
        QCOMPARE(ui_script::modals_seen().back().kind, QString("success"));
        QCOMPARE(ui_script::modals_seen().back().message,
                 QString::fromUtf8("\u2713  1 locked counter(s) cleared.  (Reset 1/3 used)\n\n"
                                   "Affected files can be decrypted again."));
        QVERIFY(m.counters().empty());
        QVERIFY(!m.reset_button()->isEnabled());
        // A new scan started by itself; it finds no counter any more.
        QVERIFY(m.status_line()->text().startsWith(QString::fromUtf8("\u27F3  Scanning")));
        QTRY_COMPARE(m.scans_delivered(), 2);
        QVERIFY(!m.results()->toPlainText().contains("LOCKED ATTEMPT COUNTERS"));
        QVERIFY(!m.reset_button()->isEnabled());
        m.close_without_value();
    }

    void reset_on_a_drive_that_refuses_the_write() {
        Drive drive;
        // Only a tmpfs can be remounted read-only, so the test is skipped when the drive is a
        // plain folder.
        if (!drive.is_mount()) QSKIP("needs a tmpfs (root) to turn the drive read-only");
        increment_attempt_count(drive / "a.kaldren");
        create_reset_password(drive.path(), "reset-pw");
        FakeServices app;
        UsbAnalysisModal m(app, drive.path().string());
        m.open();
        QTRY_COMPARE(m.scans_delivered(), 1);
        // The drive becomes read-only after the first scan has listed the counter, so the reset
        // password is accepted and only the clearing write fails.
        QVERIFY(drive.remount(true));
        ui_script::answer_modal([](KalModalBase& d) {
            d.window()->findChild<QLineEdit*>("pw_entry")->setText("reset-pw");
            d.window()->findChild<QPushButton*>("btn_reset")->click();
        });
        ui_script::click("btn_ok");
        m._reset_locked();
        // Made writable again before the checks, so a failing check does not leave the mount
        // read-only.
        QVERIFY(drive.remount(false));
        QCOMPARE(ui_script::modals_seen().back().title, QString("Reset Failed"));
        QVERIFY2(ui_script::modals_seen().back().message.contains("Read-only file system"),
                 qPrintable(ui_script::modals_seen().back().message));
        QCOMPARE(get_locked_attempt_files().size(), std::size_t(1));  // nothing cleared
        QCOMPARE(m.counters().size(), std::size_t(1));
        m.close_without_value();
    }

    void flows_log_around_the_windows() {
        Drive drive;
        FakeServices app;
        UsbToolFlows flows(app);
        // With no drive path set, the flow neither logs nor opens anything.
        flows.usb_analysis();  // no drive: the guard said so, nothing opens
        QVERIFY(app.lines.empty());
        QVERIFY(ui_script::modals_seen().empty());

        // From here on, each of the three calls has a dismiss queued, so every window closes with
        // no value. Together the calls log four lines.
        app.usb_path = drive.path().string();
        ui_script::dismiss();
        flows.usb_analysis();
        ui_script::dismiss();
        flows._open_analysis();
        ui_script::dismiss();
        flows.usb_cleanup();
        QCOMPARE(app.texts(),
                 QStringList({QString::fromUtf8("USB Analysis \u2192 ") + test::qs(drive.path()),
                              "USB Analysis closed.",
                              QString::fromUtf8("USB Cleanup \u2192 ") + test::qs(drive.path()),
                              "USB Cleanup cancelled."}));
        // The opening line is Info, and both closing lines are Dim.
        QCOMPARE(app.lines[0].level, LogLevel::Info);
        QCOMPARE(app.lines[1].level, LogLevel::Dim);
        QCOMPARE(app.lines[3].level, LogLevel::Dim);
        QCOMPARE(ui_script::modals_seen().size(), std::size_t(3));
        QCOMPARE(ui_script::modals_seen()[1].name, QString("UsbAnalysisModal"));
        QCOMPARE(ui_script::modals_seen()[2].name, QString("UsbCleanupModal"));
    }

    // ---- clean-up ---------------------------------------------------------

    void only_valid_files_nothing_selected() {
        // Two valid containers and no damaged ones: nothing is preselected and DELETE stays
        // disabled.
        Drive drive;
        copy_in(samples_->limited, drive / "a.kaldren");
        copy_in(samples_->unlimited, drive / "b.kaldren");
        FakeServices app;
        UsbCleanupModal m(app, drive.path().string());
        m.open();
        QTRY_COMPARE(m.scans_delivered(), 1);
        QCOMPARE(m.status_line()->text(),
                 QString::fromUtf8("\u2713  Found 2 .kaldren file(s)  \u00B7  0 corrupted"));
        QCOMPARE(fg(m.status_line()), qcolor(C.success));
        QCOMPARE(m.selection().size(), std::size_t(2));
        for (const auto& [path, check] : m.selection()) QVERIFY(!check->isChecked());
        QCOMPARE(m.count_label()->text(), QString("0 selected"));
        QVERIFY(!m.delete_button()->isEnabled());
        m.close_without_value();
    }

    void damaged_files_preselected_and_a_failed_removal_reported() {
        Drive drive;
        copy_in(samples_->limited, drive / "keep.kaldren");
        // The name is 37 characters long, and the clean-up list shows its first 31 followed by
        // "…".
        const std::string name35 = "a-damaged-file-with-a-long-na.kaldren";  // 37 characters
        write_text(drive / name35, "xx");
        write_text(drive / "gone.kaldren", "yy");
        FakeServices app;
        app.usb_path = drive.path().string();
        UsbToolFlows flows(app);
        // The answer runs inside the clean-up window that usb_cleanup() opens, and the cast
        // matches that window's type. The two damaged files are preselected and turn the status to
        // the warning colour.
        ui_script::answer_modal([&](KalModalBase& base) {
            auto& m = static_cast<UsbCleanupModal&>(base);
            QTRY_COMPARE(m.scans_delivered(), 1);
            QCOMPARE(fg(m.status_line()), qcolor(C.warning));
            QCOMPARE(m.count_label()->text(), QString("2 selected"));
            QVERIFY(m.delete_button()->isEnabled());
            QStringList names;
            for (QLabel* l : m.window()->findChildren<QLabel*>("cleanup_name")) names << l->text();
            QVERIFY(names.contains(QString::fromUtf8("a-damaged-file-with-a-long-na.k\u2026")));
            // Unchecking and checking updates the count.
            for (const auto& [path, check] : m.selection()) {
                if (!check->isChecked()) {
                    check->setChecked(true);
                    QCOMPARE(m.count_label()->text(), QString("3 selected"));
                    check->setChecked(false);
                }
            }
            // One selected file disappears before DELETE is pressed.
            fs::remove(drive / "gone.kaldren");
            m.delete_button()->click();
        });
        ui_script::click("btn_ok");
        flows.usb_cleanup();

        QVERIFY(fs::exists(drive / "keep.kaldren"));
        QVERIFY(!fs::exists(drive / name35));
        const ui_script::ModalSeen& alert = ui_script::modals_seen().back();
        QCOMPARE(alert.title, QString("Cleanup Complete"));
        QCOMPARE(alert.kind, QString("warning"));
        // The alert is a warning because one deletion failed. It reports the one file removed and
        // lists the failure with the system's message and the full path.
        QCOMPARE(alert.message,
                 QString("1 file(s) permanently deleted from USB.\n\nFailed:\ngone.kaldren: No "
                         "such file or directory: '%1'")
                     .arg(test::qs(drive / "gone.kaldren")));
        // The flow logs a completed clean-up at Success level even though one deletion failed.
        QCOMPARE(app.texts().back(), QString("USB Cleanup completed."));
        QCOMPARE(app.lines.back().level, LogLevel::Success);
    }

    void full_clear_before_the_first_scan_completed() {
        Drive drive;
        copy_in(samples_->limited, drive / "a.kaldren");
        create_reset_password(drive.path(), "reset-pw");
        increment_attempt_count(drive / "a.kaldren");
        // One counter belongs to a file on the drive and one to a path outside it. Both are gone
        // afterwards.
        increment_attempt_count("/elsewhere/b.kaldren");
        HeldServices app;  // the scan never finishes
        UsbCleanupModal m(app, drive.path().string());
        m.open();
        // The confirmation is answered yes, and then the completion alert is dismissed.
        ui_script::click("btn_confirm");
        ui_script::click("btn_ok");
        m._do_full_clear();
        // The full clear closes the window with true even though no scan has finished. Nothing was
        // listed yet, so a.kaldren stays, while the reset configuration and every counter are
        // removed.
        QVERIFY(m.is_closed());
        QCOMPARE(m.result, std::optional<bool>(true));
        QVERIFY(fs::exists(drive / "a.kaldren"));
        QVERIFY(!fs::exists(_reset_cfg_path(drive.path())));
        QVERIFY(fs::is_empty(ATTEMPTS_DIR));
        const auto& seen = ui_script::modals_seen();
        QCOMPARE(seen[seen.size() - 2].name, QString("ConfirmModal"));
        QCOMPARE(seen[seen.size() - 2].title, QString("Confirm"));
        QCOMPARE(seen.back().title, QString("Full Clear Complete"));
        QCOMPARE(seen.back().kind, QString("success"));
        QCOMPARE(seen.back().message,
                 QString("FULL CLEAR complete.\n0 file(s) deleted + reset config wiped."));
        // The scan, released only after the window closed, delivers nothing.
        app.release(0);
        settle();
        QCOMPARE(m.scans_delivered(), 0);
    }

    void full_clear_takes_unchecked_valid_files_too_and_cancel_keeps_all() {
        Drive drive;
        copy_in(samples_->limited, drive / "a.kaldren");
        write_text(drive / "bad.kaldren", "zz");
        create_reset_password(drive.path(), "reset-pw");
        FakeServices app;
        UsbCleanupModal m(app, drive.path().string());
        m.open();
        QTRY_COMPARE(m.scans_delivered(), 1);
        // Cancelling the confirmation keeps the window open and leaves every file and the reset
        // configuration in place.
        ui_script::click("btn_cancel");  // the confirmation says no
        m._do_full_clear();
        QVERIFY(!m.is_closed());
        QVERIFY(fs::exists(drive / "a.kaldren"));
        QVERIFY(fs::exists(_reset_cfg_path(drive.path())));

        // Every box is unchecked, yet the full clear still deletes both listed files, the valid
        // one and the damaged one.
        for (const auto& [path, check] : m.selection()) check->setChecked(false);
        ui_script::click("btn_confirm");
        ui_script::click("btn_ok");
        m._do_full_clear();
        QVERIFY(!fs::exists(drive / "a.kaldren"));
        QVERIFY(!fs::exists(drive / "bad.kaldren"));
        QCOMPARE(ui_script::modals_seen().back().message,
                 QString("FULL CLEAR complete.\n2 file(s) deleted + reset config wiped."));
    }

    void empty_drive_list() {
        Drive drive;
        FakeServices app;
        UsbCleanupModal m(app, drive.path().string());
        m.open();
        QTRY_COMPARE(m.scans_delivered(), 1);
        // With no container, the list shows a single empty-state label instead of rows.
        auto* none = m.window()->findChild<QLabel*>("cleanup_empty");
        QVERIFY(none);
        QCOMPARE(none->text(), QString("  No .kaldren files found on this drive."));
        m.close_without_value();
    }
};

KALDREN_GUI_TEST_MAIN(ManageUsbToolsTest)
#include "test_manage_usb_tools.moc"
