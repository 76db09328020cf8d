// The bound-drive list and the audit log viewer, with real bindings, real
// audit lines and real files.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#include "core/audit_log.h"
#include "core/paths.h"
#include "gui/flows/record_flows.h"
#include "gui/manage/audit_log_modal.h"
#include "gui/manage/audit_text.h"
#include "gui/manage/styled_text.h"
#include "gui/manage/usb_bindings_modal.h"
#include "gui/support/fake_services.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_script.h"
#include "gui_test_env.h"
#include "support/mounts.h"
#include "usb/bindings.h"
#include "usb/drives.h"

using namespace kaldren;
namespace fs = std::filesystem;
using test::FakeServices;

namespace {

// Lists exactly these folders as the mounted removable drives.
void list_drives(const std::vector<std::string>& paths) {
    // Every call replaces the source, and the lambda keeps its own copy of the paths. Each folder
    // gets a device name numbered from 1 in list order, so {x, y} becomes /dev/sdk1 on x and
    // /dev/sdk2 on y. An empty list reports no drive at all.
    set_partition_source([paths] {
        std::vector<Partition> parts;
        int n = 0;
        for (const std::string& p : paths)
            parts.push_back({"/dev/sdk" + std::to_string(++n), p, "vfat", "rw"});
        return parts;
    });
}

// Gathers the text of every QLabel child with that object name, in the order findChildren returns
// them; this is empty when no label has the name.
QStringList texts_of(QWidget* w, const QString& name) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>(name)) out << l->text();
    return out;
}

// The colour a label's text is drawn in, which the tests compare against the theme colours from C.
QColor text_colour(QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

// Reads the whole file in binary mode so that comparisons are byte for byte. A file that cannot be
// opened gives an empty string.
std::string read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The document's lines (without the final empty one).
QStringList lines_of(StyledText* t) {
    // A text ending in a newline splits into one empty trailing item, so "a\nb\n" gives ["a", "b",
    // ""], and dropping it leaves the two visible lines.
    QStringList l = t->toPlainText().split('\n');
    if (!l.isEmpty() && l.back().isEmpty()) l.pop_back();
    return l;
}

}  // namespace

// Every slot starts from a fresh test home and an emptied ui_script, so bindings, log lines and
// scripted answers from one test never reach the next.
class ManageRecordsTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;

  private slots:
    void initTestCase() { test::quiet_offscreen_warnings(); }
    void init() {
        home_.reset();
        ui_script::reset();
        ui_script::set_strict(true);
    }
    // Unhooks the drive list that list_drives may have installed, so a later test does not see
    // these folders as mounted.
    void cleanup() { set_partition_source(nullptr); }

    // ---- bindings ---------------------------------------------------------

    void one_of_two_bound_drives_is_connected() {
        // Two bindings are saved but only b's folder is listed as mounted, so a must show as
        // offline and b as connected.
        test::TempDir a, b;
        const std::string id_a = *save_usb_config(a.path().string());
        const std::string id_b = *save_usb_config(b.path().string());
        list_drives({b.path().string()});

        FakeServices app;
        RecordFlows flows(app);
        QStringList ids, states;
        QList<QColor> dots;
        // The scripted answer runs inside the window that usb_bindings() opens. It reads the rows
        // and then closes the window with no value.
        ui_script::answer_modal([&](KalModalBase& m) {
            ids = texts_of(m.window(), "binding_id");
            states = texts_of(m.window(), "binding_state");
            for (QLabel* d : m.window()->findChildren<QLabel*>("binding_dot"))
                dots << text_colour(d);
            m.close_without_value();
        });
        flows.usb_bindings();

        // Ids are cut to their first 24 characters plus an ellipsis, and the rows keep the order
        // the bindings were saved in.
        const QString ell = QString::fromUtf8("\u2026");
        QCOMPARE(ids, QStringList({QString::fromStdString(id_a.substr(0, 24)) + ell,
                                   QString::fromStdString(id_b.substr(0, 24)) + ell}));
        QCOMPARE(states, QStringList({"offline", "CONNECTED"}));
        // The dot beside each row uses the dim text colour when offline and the success colour
        // when connected.
        QCOMPARE(dots, QList<QColor>({qcolor(C.text_dim), qcolor(C.success)}));
        // Closing the window makes the flow log exactly one line, at Dim level.
        QCOMPARE(app.texts(), QStringList({"USB Bindings reviewed."}));
        QCOMPARE(app.lines.back().level, LogLevel::Dim);
    }

    // init() reset the home, so no binding exists and only the empty-state label is shown.
    void no_bindings_shows_the_empty_line() {
        UsbBindingsModal m(nullptr);
        m.open();
        QCOMPARE(texts_of(m.window(), "bindings_empty"),
                 QStringList({"  No USB keys registered yet."}));
        m.close_without_value();
    }

    void removing_asks_nothing_alerts_and_closes_with_true() {
        test::TempDir a, b;
        const std::string id_a = *save_usb_config(a.path().string());
        const std::string id_b = *save_usb_config(b.path().string());
        list_drives({});

        // The clicks are queued before the window exists and are used in order. The first removes
        // row 0, which holds id_a because it was saved first, and the second dismisses the alert.
        // show() returns only once the window has closed.
        std::optional<bool> result;
        {
            ui_script::click("remove_binding_0");
            ui_script::click("btn_ok");  // the "Removed" alert
            UsbBindingsModal m(nullptr);
            result = m.show();
        }
        QCOMPARE(result, std::optional<bool>(true));
        // Only the first binding is gone, so the row index maps to the saved order.
        QCOMPARE(_load_all_usb_ids(), std::vector<std::string>({id_b}));
        const auto& seen = ui_script::modals_seen();
        // The seen windows are the bindings window and then the alert, so no confirmation was
        // asked before removing.
        QCOMPARE(seen.size(), std::size_t(2));  // no question before the alert
        QCOMPARE(seen[1].title, QString("Removed"));
        QCOMPARE(seen[1].kind, QString("success"));
        // The alert cuts the id to 16 characters, unlike the 24 used in the list rows.
        QCOMPARE(seen[1].message,
                 QString::fromStdString("USB key " + id_a.substr(0, 16) + "\u2026 removed."));

        // Opened again, it lists what is left.
        UsbBindingsModal again(nullptr);
        again.open();
        QCOMPARE(texts_of(again.window(), "binding_id").size(), 1);
        again.close_without_value();
    }

    void a_removal_that_cannot_be_written_is_reported() {
        // The configuration folder on a drive that turns read-only.
        test::TmpfsMount state("1m");
        if (!state.ok())
            QSKIP(qPrintable("needs a tmpfs (root): " + QString::fromStdString(state.reason())));
        // The state folder is moved onto a 1 MB tmpfs so that remounting it read-only makes the
        // removal's write fail. The key file is captured while it can still be written.
        init_paths(home_.script_dir(), state.path());
        _ensure_dirs();
        test::TempDir a;
        const std::string id = *save_usb_config(a.path().string());
        const std::string before = read_all(KEY_FILE);
        QVERIFY(state.remount(true));

        // Clicking remove raises the "Remove Failed" alert, and the btn_ok queued below answers
        // it. The bindings window stays open, so closing it without a value makes show() return
        // nullopt.
        ui_script::answer_modal([&](KalModalBase& m) {
            m.window()->findChild<QPushButton*>("remove_binding_0")->click();
            QVERIFY(!m.is_closed());  // the window stays as it was
            m.close_without_value();
        });
        ui_script::click("btn_ok");
        UsbBindingsModal m(nullptr);
        const std::optional<bool> r = m.show();
        // The mount is made writable again before any check, so a failing QCOMPARE, which returns
        // at once, does not leave it read-only.
        QVERIFY(state.remount(false));
        QCOMPARE(r, std::nullopt);
        const auto& seen = ui_script::modals_seen();
        QCOMPARE(seen.back().title, QString("Remove Failed"));
        QCOMPARE(seen.back().kind, QString("error"));
        QVERIFY2(seen.back().message.contains("Read-only file system"),
                 qPrintable(seen.back().message));
        // The failed removal left the key file byte-identical and the binding still listed.
        QCOMPARE(read_all(KEY_FILE), before);
        QCOMPARE(_load_all_usb_ids(), std::vector<std::string>({id}));
        // Reset again because init_paths pointed the state folder at the tmpfs, which is unmounted
        // when `state` goes out of scope.
        home_.reset();
    }

    // ---- audit log ------------------------------------------------------------

    void columns_cuts_and_check_marks() {
        // The 40-character target is cut to 28 and the 20-character extra is cut to 16. The empty
        // signature column is followed by the check mark for a valid entry.
        AuditEntry e{
            "2024-05-01T10:00:00", "ENCRYPT", "OK", "0123456789ab\u2026", std::string(40, 't'),
            std::string(20, 'x'),  "",        true};
        const QString line = audit_columns(e) + audit_mark(e);
        QCOMPARE(line, QString::fromUtf8("  2024-05-01T10:00:00    ENCRYPT    OK       "
                                         "0123456789ab\u2026  ") +
                           QString(28, 't') + "   " + QString(16, 'x') + "  " +
                           QString::fromUtf8(" \u2713"));
        // A long timestamp is shown whole and shifts the rest of its line.
        e.ts = std::string(30, '9');
        e.valid = false;
        QVERIFY(audit_columns(e).startsWith("  " + QString(30, '9') + " ENCRYPT "));
        QCOMPARE(audit_mark(e), QString::fromUtf8(" \u2715 TAMPERED"));
        QCOMPARE(audit_heading(),
                 QString("  TIMESTAMP              OP         RESULT   USB            FILE       "
                         "                    EXTRA              SIG\n"));
    }

    // The home is fresh, so the log has no entries and the text area holds only the two dim hint
    // lines.
    void empty_log() {
        FakeServices app;
        RecordFlows flows(app);
        QString bar, text;
        ui_script::answer_modal([&](KalModalBase& m) {
            auto* w = m.window();
            bar = w->findChild<QLabel*>("audit_bar")->text();
            text = w->findChild<StyledText*>("audit_text")->text_of("dim");
            m.close_without_value();
        });
        flows.open_audit_log();
        QCOMPARE(app.texts(), QStringList({QString::fromUtf8("Opening audit log\u2026")}));
        QCOMPARE(bar, QString::fromUtf8("Audit log \u2014 0 entries"));
        QCOMPARE(text, QString("  No audit log entries yet.\n  Every encrypt/decrypt/verify "
                               "operation will be logged here.\n"));
    }

    void edited_line_is_marked_and_the_bar_turns_red() {
        // Three entries are written oldest to newest, and the first of them is then tampered with
        // on disk. The edit keeps the length of 9 characters, so only the content differs.
        audit_log("ENCRYPT", "first.txt", "OK", std::string(64, 'a'), "AES-256-GCM");
        audit_log("DECRYPT", "second.txt.kaldren", "FAIL", std::string(64, 'b'));
        audit_log("VERIFY", "a-very-long-file-name-of-forty-characters.txt", "OK");
        // Someone edits the first line's target.
        std::string log = read_all(AUDIT_LOG_FILE);
        log.replace(log.find("first.txt"), 9, "FIRST.txt");
        std::ofstream(AUDIT_LOG_FILE, std::ios::binary | std::ios::trunc) << log;

        AuditLogModal m(nullptr);
        m.open();
        // The bar counts every entry, including the tampered one, and turns to the error colour as
        // soon as one line fails its check.
        QCOMPARE(m.bar()->text(),
                 QString::fromUtf8("Audit log \u2014 3 entries  \u26A0 1 tampered line(s) "
                                   "detected!"));
        QCOMPARE(text_colour(m.bar()), qcolor(C.error));
        const QStringList lines = lines_of(m.text_area());
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[1], "  " + QString(100, QChar(0x2500)));
        // Newest first; the target cut to 28 characters.
        QVERIFY(lines[2].contains("VERIFY"));
        // The 45-character name is cut to its first 28 characters with no ellipsis, so "…of-for"
        // is followed directly by padding.
        QVERIFY(lines[2].contains("a-very-long-file-name-of-for "));
        QVERIFY(!lines[2].contains("a-very-long-file-name-of-fort"));
        QVERIFY(lines[2].endsWith(QString::fromUtf8(" \u2713")));
        QVERIFY(lines[4].contains("FIRST.txt"));
        QVERIFY(lines[4].endsWith(QString::fromUtf8(" \u2715 TAMPERED")));
        // The "warn" style holds only the one tampered mark, so valid check marks are not styled
        // as warnings.
        QCOMPARE(m.text_area()->text_of("warn"), QString::fromUtf8(" \u2715 TAMPERED\n"));
        // The failed decryption's columns are in "fail", the others in "ok".
        QVERIFY(m.text_area()->text_of("fail").contains("DECRYPT"));
        QVERIFY(!m.text_area()->text_of("ok").contains("DECRYPT"));
        QVERIFY(m.text_area()->isReadOnly());
        m.close_without_value();
    }

    // Opening in append mode and writing nothing makes sure the file exists without changing what
    // is in it.
    void only_the_last_thousand_lines_newest_first() {
        {
            std::ofstream f(AUDIT_LOG_FILE, std::ios::binary | std::ios::app);
            f << "";
        }
        for (int i = 0; i < 1005; ++i) audit_log("VERIFY", "file" + std::to_string(i), "OK");
        AuditLogModal m(nullptr);
        m.open();
        const QStringList lines = lines_of(m.text_area());
        // The 1002 lines are the heading, the rule and the 1000 entries.
        QCOMPARE(lines.size(), 1002);
        QVERIFY(lines[2].contains("file1004 "));
        QVERIFY(lines.back().contains("file5 "));
        // The bar counts the 1000 entries shown, not the 1005 in the file, and stays in the accent
        // colour when nothing is tampered.
        QCOMPARE(m.bar()->text(), QString::fromUtf8("Audit log \u2014 1000 entries"));
        QCOMPARE(text_colour(m.bar()), qcolor(C.accent));
        m.close_without_value();
    }

    void export_success_and_failure() {
        audit_log("STARTUP", "KALDREN", "OK");
        audit_log("VERIFY", "x.txt", "OK");
        test::TempDir out;
        const fs::path good = out.path() / "copy.log";
        const fs::path bad = out.path() / "missing-folder" / "copy.log";

        // The three export clicks use the chooser answers and alert clicks queued below, in order:
        // a good path and its success alert, a path in a folder that does not exist and its error
        // alert, and then an empty answer.
        ui_script::answer_modal([&](KalModalBase& m) {
            auto* exp = m.window()->findChild<QPushButton*>("btn_export_log");
            exp->click();             // success
            exp->click();             // failure
            exp->click();             // cancelled: nothing at all
            QVERIFY(!m.is_closed());  // the window stays open throughout
            m.close_without_value();
        });
        ui_script::answer_chooser({test::qs(good)});
        ui_script::click("btn_ok");
        ui_script::answer_chooser({test::qs(bad)});
        ui_script::click("btn_ok");
        // An empty chooser answer is a cancel, so no alert follows and no btn_ok is queued for it.
        ui_script::answer_chooser({});
        AuditLogModal m(nullptr);
        m.show();

        // The export copies the log byte for byte, and the message counts its two entries.
        QCOMPARE(read_all(good), read_all(AUDIT_LOG_FILE));
        const auto& seen = ui_script::modals_seen();
        // Three windows were seen: the log viewer and the two alerts. The cancelled export added
        // none.
        QCOMPARE(seen.size(), std::size_t(3));
        QCOMPARE(seen[1].title, QString("Export Complete"));
        QCOMPARE(seen[1].kind, QString("success"));
        QCOMPARE(seen[1].message, "Exported 2 log entries to:\n" + test::qs(good));
        QCOMPARE(seen[2].title, QString("Export Failed"));
        QCOMPARE(seen[2].kind, QString("error"));
        QVERIFY2(seen[2].message.contains("No such file or directory"),
                 qPrintable(seen[2].message));
        QVERIFY(!fs::exists(bad));
        const auto& choosers = ui_script::choosers_seen();
        QCOMPARE(choosers.size(), std::size_t(3));
        QCOMPARE(choosers[0].kind, QString("save_file"));
        QCOMPARE(choosers[0].title, QString("Export audit log"));
        // Every scripted answer was used; a leftover would mean a click never reached a window.
        QCOMPARE(ui_script::pending_modal_answers(), std::size_t(0));
    }
};

KALDREN_GUI_TEST_MAIN(ManageRecordsTest)
#include "test_manage_records.moc"
