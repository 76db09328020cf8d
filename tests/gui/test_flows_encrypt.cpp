// Encryption from the window (ENCRYPT and Ctrl+E): every question, every way
// out, the console lines and alerts, and what lands on the drive. The flows
// run offscreen against the stand-in services with scripted answers, on a
// real tmpfs drive when running as root.
#include <QTest>

#include <fstream>

#include "access/attempts.h"
#include "access/reset_password.h"
#include "engine/file_ops.h"
#include "flows_fixture.h"
#include "gui/flows/operation_texts.h"

using namespace kaldren;
using namespace kaldren::test;
namespace fs = std::filesystem;

namespace {

using Steps = std::vector<QString>;

}  // namespace

// Declaring the answer list as a metatype lets QTest::addColumn<Steps> and QFETCH carry each row's
// scripted answers, in the order the flow asks for them.
Q_DECLARE_METATYPE(Steps)

class EncryptFlowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FlowBench> b_;

  private slots:
    // Runs once, before any test function of this class.
    void initTestCase() { quiet_offscreen_warnings(); }
    // QTest calls init and cleanup around every test function and every data row, so each row gets
    // a new FlowBench. Drive files, console lines, toasts and counters from one row are gone
    // before the next row starts.
    void init() { b_ = std::make_unique<FlowBench>(); }
    void cleanup() { b_.reset(); }

    // Every way out of the questions, and the two that must not end the
    // flow (duress and reset password skipped) next to AES, which is id 0.
    void questions_and_their_cancels_data() {
        // Each row gives the answers in order, the windows the flow must open, the console lines
        // as "kind|text", and whether a.txt ends up replaced by a.txt.kaldren.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QStringList>("console");
        QTest::addColumn<bool>("encrypted");
        const QString cancelled = "warning|Encryption cancelled.";
        const QString no_path = "warning|No valid path selected.";
        // The questions in the order they are asked. q.mid(0, n) is the first n of them, so a row
        // that gives up at the n-th question expects exactly those windows. For example, "limit
        // cancelled" answers the password and then cancels the second question, which gives
        // q.mid(0, 2).
        const QStringList q = {"PasswordDialog", "AttemptLimitDialog", "AlgorithmDialog",
                               "DuressDialog"};
        QTest::newRow("password cancelled")
            << Steps{"cancel"} << q.mid(0, 1) << QStringList{cancelled} << false;
        QTest::newRow("password closed by x")
            << Steps{"close"} << q.mid(0, 1) << QStringList{cancelled} << false;
        QTest::newRow("limit cancelled")
            << Steps{"pw:pw", "cancel"} << q.mid(0, 2) << QStringList{cancelled} << false;
        // Each limit answer in these rows is 0, and no ResetPasswordCreateDialog appears in their
        // windows. Cipher id 1 is not AES; the success rows show it as ChaCha20.
        QTest::newRow("cipher cancelled") << Steps{"pw:pw", "limit:0", "cancel"} << q.mid(0, 3)
                                          << QStringList{cancelled} << false;
        // The "skip" answers the duress question. The flow then asks file or folder
        // (FileTypeDialog), and cancelling that gives the same line as cancelling any earlier
        // question.
        QTest::newRow("target cancelled")
            << Steps{"pw:pw", "limit:0", "cipher:1", "skip", "cancel"}
            << q + QStringList{"FileTypeDialog"} << QStringList{cancelled} << false;
        // An empty choose: answer does not end in "Encryption cancelled.". It gives the no-path
        // warning instead, so cancelling the chooser can be told apart from cancelling the target
        // question.
        QTest::newRow("chooser cancelled")
            << Steps{"pw:pw", "limit:0", "cipher:1", "skip", "file", "choose:"}
            << q + QStringList{"FileTypeDialog"} << QStringList{no_path} << false;
        // gone.txt is never written to the drive, so the chosen path does not exist. That ends the
        // flow exactly as a cancelled chooser does.
        QTest::newRow("chosen path is gone")
            << Steps{"pw:pw", "limit:0", "cipher:1", "skip", "file", "choose:gone.txt"}
            << q + QStringList{"FileTypeDialog"} << QStringList{no_path} << false;
        // With limit 2 the reset password question is asked between the duress question and the
        // target. Skipping it only adds a warning line, and the file is still encrypted; the
        // success line then shows "attempts: 2" and the AES cipher name.
        QTest::newRow("duress and reset skipped, AES goes on")
            << Steps{"pw:pw", "limit:2", "cipher:0", "skip", "skip", "file", "choose:a.txt"}
            << q + QStringList{"ResetPasswordCreateDialog", "FileTypeDialog"}
            << QStringList{"warning|No reset password set \u2014 counters cannot be reset later.",
                           "success|Encrypted \u2192 a.txt.kaldren  \u00b7  attempts: 2  \u00b7  "
                           "AES-256-GCM"}
            << true;
    }
    void questions_and_their_cancels() {
        QFETCH(Steps, steps);
        QFETCH(QStringList, windows);
        QFETCH(QStringList, console);
        QFETCH(bool, encrypted);
        // a.txt is written in every row, so "choose:a.txt" finds a real file while gone.txt stays
        // absent.
        write_text(b_->on_drive("a.txt"), "plain text");
        // The answers are queued before encrypt_data, because the flow asks its questions itself
        // as it runs.
        script(steps, b_->drive());
        b_->ops.encrypt_data();
        QVERIFY(b_->settle());
        QCOMPARE(FlowBench::windows(), windows);
        QCOMPARE(b_->console(), console);
        // Anything the script machinery flagged about the run is printed when this check fails.
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        // Encryption replaces the plain file, so the container exists exactly when a.txt is gone.
        QCOMPARE(fs::exists(b_->on_drive("a.txt.kaldren")), encrypted);
        QCOMPARE(fs::exists(b_->on_drive("a.txt")), !encrypted);
        // A toast and a statistics refresh happen only when encryption succeeds, one of each.
        QCOMPARE(b_->app.toasts.size(), encrypted ? 1u : 0u);
        QCOMPARE(b_->app.stats_refreshes, encrypted ? 1 : 0);
        // Cancelled before the target: the chooser was never opened.
        if (!steps.back().startsWith("choose:")) QVERIFY(ui_script::choosers_seen().empty());
    }

    // Clearing usb_id means no drive is bound. The flow calls require_usb once and stops before
    // any question window or console line.
    void no_bound_drive_asks_nothing() {
        b_->app.usb_id.reset();
        b_->ops.encrypt_data();
        QVERIFY(b_->settle());
        QVERIFY(ui_script::modals_seen().empty());
        QVERIFY(b_->app.lines.empty());
        QCOMPARE(b_->app.require_usb_calls, 1);
    }

    // The success line's parts, the duress slot with its decoy, the reset
    // password (asked only for a limit on a drive without one), the posts.
    void success_data() {
        // drive_has_reset creates a reset password ("older") on the drive before the flow runs.
        // verify_text is the start that the verification text must have when opened with the real
        // password.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<bool>("drive_has_reset");
        QTest::addColumn<QStringList>("console");
        QTest::addColumn<QString>("verify_text");
        // Cipher id 2 is the cascade. The duress answer carries the fake password and the decoy
        // file. The reset question is asked because the limit is 3 and the drive has none yet. The
        // success line shows DUAL-SLOT and CASCADE, and the verification text shows format v4 /
        // dual-slot.
        QTest::newRow("cascade, limit 3, duress")
            << Steps{"pw:real-pw",     "limit:3", "cipher:2",    "duress:fake-pw:decoy.txt",
                     "reset:reset-pw", "file",    "choose:a.txt"}
            << false
            << QStringList{"success|Duress password set \u2014 dual-slot encryption enabled.",
                           "success|Reset password saved to USB.",
                           "success|Encrypted \u2192 a.txt.kaldren  \u00b7  attempts: 3  \u00b7  "
                           "DUAL-SLOT  \u00b7  CASCADE"}
            << "\u2713  Integrity OK  \u00b7  Format v4 / dual-slot  \u00b7  CASCADE  \u00b7  "
               "Attempts limit: 3";
        // Limit 0 shows as "unlimited" in the console and "∞" in the verification text. No reset
        // question is asked, so the file/folder answer follows straight after the duress skip.
        QTest::newRow("AES, limit 0: no reset password asked")
            << Steps{"pw:real-pw", "limit:0", "cipher:0", "skip", "file", "choose:a.txt"} << false
            << QStringList{"success|Encrypted \u2192 a.txt.kaldren  \u00b7  unlimited  \u00b7  "
                           "AES-256-GCM"}
            << "\u2713  Integrity OK  \u00b7  Format v1  \u00b7  AES-256-GCM  \u00b7  "
               "Attempts limit: \u221e";
        // A limit of 1 with a reset password already on the drive asks no reset question. The
        // container verifies as format v3.
        QTest::newRow("ChaCha20, limit 1 on a drive with a reset password")
            << Steps{"pw:real-pw", "limit:1", "cipher:1", "skip", "file", "choose:a.txt"} << true
            << QStringList{"success|Encrypted \u2192 a.txt.kaldren  \u00b7  attempts: 1  \u00b7  "
                           "ChaCha20-Poly1305"}
            << "\u2713  Integrity OK  \u00b7  Format v3  \u00b7  ChaCha20-Poly1305  \u00b7  "
               "Attempts limit: 1";
    }
    void success() {
        QFETCH(Steps, steps);
        QFETCH(bool, drive_has_reset);
        QFETCH(QStringList, console);
        QFETCH(QString, verify_text);
        // decoy.txt holds the text that the duress password must reveal. The real password must
        // reveal the content of a.txt.
        write_text(b_->on_drive("a.txt"), "the real content");
        write_text(b_->on_drive("decoy.txt"), "shopping list");
        if (drive_has_reset) create_reset_password(b_->drive(), "older");
        script(steps, b_->drive());
        b_->ops.encrypt_data();
        // The worker runs behind its progress window.
        QCOMPARE(b_->ops.progress_windows().open_count(), 1u);
        QVERIFY(b_->settle());
        QCOMPARE(b_->console(), console);
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        QCOMPARE(ui_script::choosers_seen().back().title, QString("Select file to encrypt"));

        const fs::path container = b_->on_drive("a.txt.kaldren");
        QVERIFY(!fs::exists(b_->on_drive("a.txt")));
        // Only the start of the verification text is compared, against verify_text. The message
        // shown on failure is the full text.
        const VerifyResult real = verify_file(container, "real-pw", FLOW_USB_ID);
        QVERIFY2(QString::fromStdString(real.text).startsWith(verify_text), real.text.c_str());
        // steps[3] answers the duress question (after password, limit and cipher), so dual is true
        // only in the cascade row.
        const bool dual = steps[3].startsWith("duress:");
        // The fake password verifies only when a duress slot was written.
        QCOMPARE(verify_file(container, "fake-pw", FLOW_USB_ID).ok, dual);
        // A reset password exists afterwards if it was already there, or if the script answered
        // "reset:reset-pw".
        QCOMPARE(has_reset_password(b_->drive()),
                 drive_has_reset || steps.end() != std::find(steps.begin(), steps.end(),
                                                             QString("reset:reset-pw")));
        if (dual) {  // the duress password opens the decoy
            // Decrypting with the duress password through the tracking path yields the decoy's
            // content, not the real file's.
            const fs::path out = _attempt_decrypt_with_tracking(container, "fake-pw", FLOW_USB_ID);
            QCOMPARE(read_text(out), std::string("shopping list"));
        }

        // Statistics at once, the toast, the audit line.
        QCOMPARE(b_->app.toasts.size(), 1u);
        // The toast is a check mark followed by the container's file name.
        QCOMPARE(b_->app.toasts[0].text, QString("\u2713  a.txt.kaldren"));
        QCOMPARE(b_->app.toasts[0].kind, AlertKind::Success);
        QCOMPARE(b_->app.stats_refreshes, 1);
        // The audit keeps one ENCRYPT line, and it names the original file, not the container.
        QCOMPARE(audit_lines("ENCRYPT"), QStringList{"OK a.txt"});
    }

    // The worker's line first, the statistics at once, the progress window
    // closed 400 ms and the toast 500 ms after it (lower bounds only).
    void what_the_worker_posts_and_when() {
        // Calls the worker directly, without any questions: the path, the bound drive's id, the
        // password and a limit of 0.
        write_text(b_->on_drive("a.txt"), "x");
        b_->ops._run_encrypt(qs(b_->on_drive("a.txt")), FLOW_USB_ID, SecretString("pw"), 0LL);
        // Finds the visible top-level ProgressModal; if there are several, the last one listed is
        // kept.
        QWidget* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ProgressModal" && w->isVisible()) progress = w;
        QVERIFY(progress);
        qint64 closed_ms = -1;
        // The time is recorded when the progress window is deleted, not merely hidden.
        QObject::connect(progress, &QObject::destroyed, [&] { closed_ms = b_->now_ms(); });
        QVERIFY(b_->settle());
        QCOMPARE(b_->app.line_ms.size(), 1u);
        const qint64 line = b_->app.line_ms[0];
        QCOMPARE(b_->app.refresh_ms.size(), 1u);
        QVERIFY(b_->app.refresh_ms[0] >= line);
        // The bounds sit 10 ms under the nominal delays. With the line at 1000 ms, the window must
        // close no earlier than 1390 ms and the toast must come no earlier than 1490 ms.
        QVERIFY2(closed_ms >= line + 390, qPrintable(QString::number(closed_ms - line)));
        QCOMPARE(b_->app.toast_ms.size(), 1u);
        QVERIFY2(b_->app.toast_ms[0] >= line + 490,
                 qPrintable(QString::number(b_->app.toast_ms[0] - line)));
        // The toast never comes before the progress window has closed.
        QVERIFY(b_->app.toast_ms[0] >= closed_ms);
    }

    // A file that only has the .kaldren extension is enough to refuse it; its content is not a
    // real container. The final "ok" answers the alert.
    void a_container_is_already_encrypted() {
        write_text(b_->on_drive("old.kaldren"), "not really a container");
        script({"pw:pw", "limit:0", "cipher:0", "skip", "file", "choose:old.kaldren", "ok"},
               b_->drive());
        b_->ops.encrypt_data();
        QVERIFY(b_->settle());
        QCOMPARE(
            FlowBench::alerts(),
            QStringList{"warning|Already Encrypted|This file is already encrypted (.kaldren)."});
        // The refusal shows only as an alert. No console line is written, the file is unchanged,
        // no double extension appears, and no worker is left running.
        QVERIFY(b_->app.lines.empty());
        QVERIFY(FlowBench::script_problems().isEmpty());
        QCOMPARE(read_text(b_->on_drive("old.kaldren")), std::string("not really a container"));
        QVERIFY(!fs::exists(b_->on_drive("old.kaldren.kaldren")));
        QCOMPARE(running_workers(), 0u);
    }

    // A folder is taken whatever it holds: its containers stay as they are,
    // its special files and links are refused, one warning line each.
    void a_folder_with_files_that_fail() {
        // docs holds a plain file, a nested file (to show recursion), an old container, and a
        // symlink to a.txt.
        const fs::path dir = b_->on_drive("docs");
        fs::create_directories(dir / "sub");
        write_text(dir / "a.txt", "a");
        write_text(dir / "sub" / "b.txt", "b");
        write_text(dir / "c.txt.kaldren", "an old container");
        fs::create_symlink("a.txt", dir / "link.txt");
        script({"pw:pw", "limit:0", "cipher:0", "skip", "folder", "choose:docs"}, b_->drive());
        b_->ops.encrypt_data();
        QVERIFY(b_->settle());
        const QStringList console = b_->console();
        // The count of 2 is a.txt and sub/b.txt. The old container is neither counted nor
        // reported, and only link.txt gets a warning line.
        QCOMPARE(console.size(), 2);
        QCOMPARE(console[0], QString("success|Folder encrypted: 2 file(s)  \u00b7  AES-256-GCM"));
        QVERIFY2(console[1].startsWith("warning|  link.txt: "), qPrintable(console[1]));
        QCOMPARE(ui_script::choosers_seen().back().title, QString("Select folder to encrypt"));
        QVERIFY(fs::exists(dir / "a.txt.kaldren"));
        QVERIFY(fs::exists(dir / "sub" / "b.txt.kaldren"));
        // The refused link is still a link, not replaced by a container.
        QVERIFY(fs::is_symlink(dir / "link.txt"));
        QCOMPARE(b_->app.toasts.size(), 1u);
        QCOMPARE(b_->app.toasts[0].text, QString("\u2713  2 file(s) encrypted"));
        QCOMPARE(b_->app.toasts[0].kind, AlertKind::Success);
    }

    // The counter allows more than the container's 16-bit field holds.
    void a_limit_above_65535_is_refused_data() {
        // The same refusal is checked once for a single file and once for a folder.
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }
    void a_limit_above_65535_is_refused() {
        QFETCH(bool, folder);
        const fs::path dir = b_->on_drive("docs");
        fs::create_directories(dir);
        write_text(dir / "a.txt", "a");
        write_text(dir / "b.txt", "b");
        // 70000 does not fit in 16 bits (at most 65535). The limit is not 0, so the reset question
        // comes up and is answered. The reset password is saved before the target is chosen.
        Steps steps = {"pw:pw", "limit:70000", "cipher:0", "skip", "reset:reset-pw"};
        // The file branch adds "ok" for its failure alert; the folder branch raises no alert.
        if (folder)
            steps.insert(steps.end(), {"folder", "choose:docs"});
        else
            steps.insert(steps.end(), {"file", "choose:docs/a.txt", "ok"});
        script(steps, b_->drive());
        b_->ops.encrypt_data();
        QVERIFY(b_->settle());
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        const QStringList console = b_->console();
        // The reset password is already saved when the limit is refused, so its line comes first
        // in both cases.
        QCOMPARE(console.front(), QString("success|Reset password saved to USB."));
        if (folder) {
            // For a folder the lines are: the reset line, a summary of 0 files, and one warning
            // per file (a.txt and b.txt), each naming 65535.
            QCOMPARE(console.size(), 4);
            QCOMPARE(console[1],
                     QString("success|Folder encrypted: 0 file(s)  \u00b7  AES-256-GCM"));
            for (int i : {2, 3}) {
                QVERIFY2(console[i].startsWith("warning|  ") && console[i].contains("65535"),
                         qPrintable(console[i]));
            }
            QVERIFY(FlowBench::alerts().isEmpty());
            QCOMPARE(b_->app.toasts[0].text, QString("\u2713  0 file(s) encrypted"));
        } else {
            QCOMPARE(console.size(), 2);
            QVERIFY2(
                console[1].startsWith("error|Encryption error: ") && console[1].contains("65535"),
                qPrintable(console[1]));
            // The alert body must match the console message once its "error|Encryption error: "
            // prefix is removed.
            const QString message = console[1].mid(QString("error|Encryption error: ").size());
            QCOMPARE(FlowBench::alerts(), QStringList{"error|Encryption Failed|" + message});
            QVERIFY(b_->app.toasts.empty());
            QCOMPARE(b_->app.stats_refreshes, 0);
        }
        // Nothing written, nothing removed.
        QCOMPARE(read_text(dir / "a.txt"), std::string("a"));
        QCOMPARE(read_text(dir / "b.txt"), std::string("b"));
        QVERIFY(!fs::exists(dir / "a.txt.kaldren"));
        QVERIFY(!fs::exists(dir / "b.txt.kaldren"));
    }

    // A drive that cannot take the reset password: the flow stops there,
    // says why, and encrypts nothing.
    void a_reset_password_that_cannot_be_stored_stops_the_flow() {
        // Remounting the tmpfs drive needs root, so without a real drive the test is skipped.
        if (!b_->real_drive()) QSKIP("needs root: the drive is made read-only by remounting it");
        write_text(b_->on_drive("a.txt"), "plain");
        // The script stops at the reset password answer plus "ok" for the alert. No target or
        // chooser answers are given, because the flow must end before asking for them.
        script({"pw:pw", "limit:3", "cipher:0", "skip", "reset:reset-pw", "ok"}, b_->drive());
        // The drive turns read-only only after the answers are queued, and it is made writable
        // again once the flow has settled.
        QVERIFY(b_->remount_drive(true));
        b_->ops.encrypt_data();
        QVERIFY(b_->settle());
        QVERIFY(b_->remount_drive(false));
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        // The last window is the alert, and no FileTypeDialog follows it.
        QCOMPARE(FlowBench::windows(),
                 (QStringList{"PasswordDialog", "AttemptLimitDialog", "AlgorithmDialog",
                              "DuressDialog", "ResetPasswordCreateDialog", "AlertModal"}));
        const QStringList console = b_->console();
        QCOMPARE(console.size(), 1);
        QVERIFY2(console[0].startsWith("error|Reset password not saved: "), qPrintable(console[0]));
        const QStringList alerts = FlowBench::alerts();
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts[0].startsWith("error|Reset Password Not Saved|") &&
                     alerts[0].contains("Read-only file system") &&
                     alerts[0].endsWith("Nothing was encrypted."),
                 qPrintable(alerts[0]));
        QVERIFY(ui_script::choosers_seen().empty());
        QCOMPARE(read_text(b_->on_drive("a.txt")), std::string("plain"));
        // The failed save leaves no reset password on the drive.
        QVERIFY(!has_reset_password(b_->drive()));
    }

    // The drive's path unknown (its guard has said why): the flow goes on
    // without the reset password step.
    void without_the_drive_path_no_reset_password_is_asked() {
        // Only the drive path is cleared; usb_id stays set, so the flow still runs. Even with
        // limit 3, no reset answer is scripted, and none is asked for.
        b_->app.usb_path.reset();
        write_text(b_->on_drive("a.txt"), "plain");
        script({"pw:pw", "limit:3", "cipher:0", "skip", "file", "choose:a.txt"}, b_->drive());
        b_->ops.encrypt_data();
        QVERIFY(b_->settle());
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        QVERIFY(!FlowBench::windows().contains("ResetPasswordCreateDialog"));
        QVERIFY(fs::exists(b_->on_drive("a.txt.kaldren")));
    }
};

KALDREN_GUI_TEST_MAIN(EncryptFlowTest)

#include "test_flows_encrypt.moc"
