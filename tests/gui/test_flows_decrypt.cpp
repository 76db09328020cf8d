// Decryption and verification from the window (DECRYPT / Ctrl+D, VERIFY /
// Ctrl+V): the cooldown gate, every way out, each kind of failure with its
// console line, cooldown window and alert, folders, and a verification that
// leaves the cooldown and the attempt counters alone.
#include <QLabel>
#include <QTest>

#include <fstream>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "engine/file_ops.h"
#include "flows_fixture.h"

using namespace kaldren;
using namespace kaldren::test;
namespace fs = std::filesystem;

namespace {

using Steps = std::vector<QString>;

// A container of `text` under `name` on the drive; returns its path.
fs::path container(const FlowBench& b, const std::string& name, const std::string& text,
                   const std::string& password = "pw", long long limit = 0) {
    write_text(b.on_drive(name), text);
    return encrypt_file(b.on_drive(name), password, FLOW_USB_ID, limit);
}

const QString AUTH_FAILED = "Authentication failed.\nWrong password or unauthorised USB drive.";

}  // namespace

Q_DECLARE_METATYPE(Steps)

class DecryptFlowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FlowBench> b_;

    // Queues the scripted answers before the flow starts, so each dialog the flow opens takes the
    // next step in order; file names in "choose:" steps are given relative to the drive that is
    // passed along.
    void run_decrypt(const Steps& steps) {
        script(steps, b_->drive());
        b_->ops.decrypt_data();
        // QVERIFY returns only from this helper when it fails, so the calling test keeps running
        // and its own comparisons then report the failure.
        QVERIFY(b_->settle());
    }

  private slots:
    // Runs once, before the first test function.
    void initTestCase() { quiet_offscreen_warnings(); }
    // A fresh bench for every test function and every data row, so the console, window list,
    // toasts and counters each row checks start empty.
    void init() { b_ = std::make_unique<FlowBench>(); }
    // Destroying the bench after each row keeps one row's leftovers out of the next.
    void cleanup() { b_.reset(); }

    void questions_and_their_cancels_data() {
        // Each row gives the scripted answers, the windows expected to open in that order, and the
        // single console line as "level|text"; all rows leave the flow before any work starts.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QString>("line");
        const QString cancelled = "warning|Decryption cancelled.";
        // Closing the password dialog with its close button is treated the same as pressing
        // cancel.
        QTest::newRow("password cancelled")
            << Steps{"cancel"} << QStringList{"PasswordDialog"} << cancelled;
        QTest::newRow("password closed by x")
            << Steps{"close"} << QStringList{"PasswordDialog"} << cancelled;
        // The password is accepted, then the question about what to decrypt is cancelled.
        QTest::newRow("target cancelled")
            << Steps{"pw:pw", "cancel"} << QStringList{"PasswordDialog", "FileTypeDialog"}
            << cancelled;
        // An empty name in "choose:" cancels the chooser, which gives a different warning from the
        // cancelled questions.
        QTest::newRow("chooser cancelled")
            << Steps{"pw:pw", "file", "choose:"} << QStringList{"PasswordDialog", "FileTypeDialog"}
            << "warning|No valid path selected.";
        // A name that does not exist gets the same warning as a cancelled chooser.
        QTest::newRow("chosen path is gone")
            << Steps{"pw:pw", "file", "choose:gone.kaldren"}
            << QStringList{"PasswordDialog", "FileTypeDialog"} << "warning|No valid path selected.";
    }
    void questions_and_their_cancels() {
        QFETCH(Steps, steps);
        QFETCH(QStringList, windows);
        QFETCH(QString, line);
        // The container is made before the flow so the test can show it is still there afterwards.
        const fs::path c = container(*b_, "a.txt", "secret");
        run_decrypt(steps);
        QCOMPARE(FlowBench::windows(), windows);
        QCOMPARE(b_->console(), QStringList{line});
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        QVERIFY(fs::exists(c));
        // No worker started, so every one of these exits happens before any decryption begins.
        QCOMPARE(b_->app.workers_started, 0u);
    }

    void a_file() {
        // Limit 3 with one failure already counted; the decryption should bring the file's counter
        // back to 0.
        const fs::path c = container(*b_, "a.txt", "secret", "pw", 3);
        increment_attempt_count(c);  // one earlier failure: a success clears it
        // "file" picks a single file over a folder, then the chooser is answered with the
        // container's name.
        run_decrypt({"pw:pw", "file", "choose:a.txt.kaldren"});
        QCOMPARE(b_->console(), QStringList{"success|Decrypted \u2192 a.txt"});
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        // back() is the most recent chooser, the one this flow opened.
        QCOMPARE(ui_script::choosers_seen().back().title,
                 QString("Select encrypted file (.kaldren)"));
        QCOMPARE(read_text(b_->on_drive("a.txt")), std::string("secret"));
        // After a successful decryption the container is gone and only the plain file remains.
        QVERIFY(!fs::exists(c));
        QCOMPARE(get_attempt_count(c), 0LL);
        QCOMPARE(b_->app.toasts.size(), 1u);
        QCOMPARE(b_->app.toasts[0].text, QString("\u2713  a.txt"));
        // The statistics refresh once per finished operation.
        QCOMPARE(b_->app.stats_refreshes, 1);
        // The audit log gets one line with the result and the container's name.
        QCOMPARE(audit_lines("DECRYPT"), QStringList{"OK a.txt.kaldren"});
    }

    // A wrong password: the line, then the cooldown window counting down
    // the cooldown this failure started, and only once it has closed the
    // alert with the engine's message (attempts left included).
    void a_wrong_password() {
        // With a limit of 3, one wrong password leaves 3 - 1 = 2 attempts, which is the "2 / 3" in
        // the message.
        const fs::path c = container(*b_, "a.txt", "secret", "pw", 3);
        script({"pw:wrong", "file", "choose:a.txt.kaldren"}, b_->drive());
        // Both watchers are set before decrypt_data so they record the windows as they open and
        // close.
        auto cooldown = b_->watch_cooldown();
        auto alert = b_->watch_alert();
        b_->ops.decrypt_data();
        QVERIFY(b_->settle());
        const QString message = "Authentication failed.\nAttempts remaining: 2 / 3";
        QCOMPARE(b_->console(), QStringList{"error|Auth failed: " + message});
        // The cooldown window comes before the alert; a file whose limit is used up skips it.
        QCOMPARE(FlowBench::windows(),
                 (QStringList{"PasswordDialog", "FileTypeDialog", "CooldownModal", "AlertModal"}));
        QCOMPARE(FlowBench::alerts(), QStringList{"error|Decryption Failed|" + message});
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        QCOMPARE(cooldown->info,
                 QString("Attempt #1  \u00b7  Next wrong \u2192 20s wait"));  // counted already
        // The 5 s this first failure started, just begun.
        QVERIFY2(cooldown->countdown.endsWith(" s remaining\u2026"),
                 qPrintable(cooldown->countdown));
        // The first word of a line such as "4.8 s remaining…" is the number; anything above 3 and
        // up to 5 allows for the time between the failure and the first update of the window.
        const double shown = cooldown->countdown.section(' ', 0, 0).toDouble();
        QVERIFY2(shown > 3.0 && shown <= 5.0, qPrintable(cooldown->countdown));
        // The alert opens only at or after the moment the cooldown window closed.
        QVERIFY(cooldown->closed_ms > cooldown->opened_ms);
        QVERIFY(*alert >= cooldown->closed_ms);
        QCOMPARE(brute_remaining(), 0.0);  // the window stayed until it was over
        // Two counters move separately: the global failure count that drives the cooldown, and the
        // per-file attempt count kept for the container.
        QCOMPARE(brute_fail_count(), 1LL);
        QCOMPARE(get_attempt_count(c), 1LL);
        QVERIFY(fs::exists(c));
        // A failure shows no toast and does not refresh the statistics.
        QVERIFY(b_->app.toasts.empty());
        QCOMPARE(b_->app.stats_refreshes, 0);
    }

    // A file whose limit is used up: blocked access, no cooldown window.
    void a_blocked_file() {
        // A limit of 1 is used up by this one wrong password, so the engine reports a blocked file
        // and not the attempts left.
        const fs::path c = container(*b_, "a.txt", "secret", "pw", 1);
        script({"pw:wrong", "file", "choose:a.txt.kaldren"}, b_->drive());
        // The watcher's result is not needed; the alert's text is read through
        // FlowBench::alerts().
        b_->watch_alert();
        b_->ops.decrypt_data();
        QVERIFY(b_->settle());
        const QString message =
            "Maximum attempts (1) exceeded.\nFurther decryption attempts are blocked.";
        QCOMPARE(b_->console(), QStringList{"error|ACCESS BLOCKED: " + message});
        // There is no CooldownModal between the file type question and the alert.
        QCOMPARE(FlowBench::windows(),
                 (QStringList{"PasswordDialog", "FileTypeDialog", "AlertModal"}));
        QCOMPARE(FlowBench::alerts(), QStringList{"error|Access Blocked|" + message});
        QVERIFY(fs::exists(c));
    }

    // Nothing was counted (the file is no container): the cooldown window
    // closes itself at once, then the alert.
    void not_a_container() {
        // Plain text under a container's name; the test checks only the prefix of the console
        // line, not the engine's message after it.
        write_text(b_->on_drive("junk.kaldren"), "no container at all, just some text here");
        script({"pw:pw", "file", "choose:junk.kaldren"}, b_->drive());
        auto cooldown = b_->watch_cooldown();
        b_->watch_alert();
        b_->ops.decrypt_data();
        QVERIFY(b_->settle());
        const QStringList console = b_->console();
        QCOMPARE(console.size(), 1);
        QVERIFY2(console[0].startsWith("error|Auth failed: "), qPrintable(console[0]));
        // With no failure counted there is no cooldown to wait for, so the window shows zero and
        // lets the flow go on.
        QCOMPARE(cooldown->countdown, QString("0.0 s  \u2014  you may proceed"));
        QCOMPARE(FlowBench::alerts().size(), 1);
        QVERIFY(FlowBench::alerts()[0].startsWith("error|Decryption Failed|"));
        // The failed parse does not add to the global failure count.
        QCOMPARE(brute_fail_count(), 0LL);
    }

    // Any other failure (here the result's name is taken): no cooldown window.
    void another_failure() {
        const fs::path c = container(*b_, "a.txt", "secret");
        // The decrypted file would take the name a.txt, which now holds other text, so decryption
        // fails for a reason that is not authentication.
        write_text(b_->on_drive("a.txt"), "a newer a.txt");
        script({"pw:pw", "file", "choose:a.txt.kaldren"}, b_->drive());
        b_->watch_alert();
        b_->ops.decrypt_data();
        QVERIFY(b_->settle());
        const QStringList console = b_->console();
        QCOMPARE(console.size(), 1);
        QVERIFY2(console[0].startsWith("error|Decryption error: "), qPrintable(console[0]));
        QCOMPARE(FlowBench::windows(),
                 (QStringList{"PasswordDialog", "FileTypeDialog", "AlertModal"}));
        // The alert's text is the console line with its "error|Decryption error: " prefix removed.
        QCOMPARE(FlowBench::alerts(),
                 QStringList{"error|Decryption Error|" +
                             console[0].mid(QString("error|Decryption error: ").size())});
        // The file already there keeps its text and the container is kept too.
        QCOMPARE(read_text(b_->on_drive("a.txt")), std::string("a newer a.txt"));
        QVERIFY(fs::exists(c));
        // A failure of this kind does not count toward the cooldown.
        QCOMPARE(brute_fail_count(), 0LL);
    }

    // During a cooldown the countdown comes first, then the questions; the
    // second gate (before the work) finds the cooldown over.
    void during_a_cooldown_the_countdown_comes_first() {
        container(*b_, "a.txt", "secret");
        // One recorded failure starts a cooldown, and the next line confirms it is running when
        // the flow begins.
        brute_mark_fail();
        QVERIFY(brute_remaining() > 0);
        // The "cooldown" step answers the countdown window, which opens before the password
        // dialog.
        run_decrypt({"cooldown", "pw:pw", "file", "choose:a.txt.kaldren"});
        QCOMPARE(FlowBench::windows(),
                 (QStringList{"CooldownModal", "PasswordDialog", "FileTypeDialog"}));
        QCOMPARE(b_->console(), (QStringList{"warning|Cooldown active \u2014 wait before retrying.",
                                             "success|Decrypted \u2192 a.txt"}));
        // The successful decryption sets the global failure count back to 0.
        QCOMPARE(brute_fail_count(), 0LL);
    }

    // A cooldown window that went before the cooldown was over ends the flow
    // without another word.
    void a_cooldown_still_running_ends_the_flow() {
        container(*b_, "a.txt", "secret");
        for (int i = 0; i < 4; ++i) brute_mark_fail();  // a minute, 1.5 s here
        // Closing the cooldown window without a value stands for leaving before the wait is over.
        ui_script::answer_modal([](KalModalBase& m) { m.close_without_value(); });
        b_->ops.decrypt_data();
        QVERIFY(b_->settle());
        QCOMPARE(FlowBench::windows(), QStringList{"CooldownModal"});
        QCOMPARE(b_->console(),
                 QStringList{"warning|Cooldown active \u2014 wait before retrying."});
        // The flow stops before require_usb is ever called.
        QCOMPARE(b_->app.require_usb_calls, 0);
    }

    void a_folder_with_files_that_fail() {
        // a.txt is at the top of the folder, b.txt in a subfolder under a different password, and
        // c.txt is a plain file.
        const fs::path dir = b_->on_drive("docs");
        fs::create_directories(dir / "sub");
        container(*b_, "docs/a.txt", "a");
        container(*b_, "docs/sub/b.txt", "b", "another password");
        write_text(dir / "c.txt", "not a container, not taken");
        // "folder" picks a folder over a single file, then the chooser is answered with the
        // folder.
        run_decrypt({"pw:pw", "folder", "choose:docs"});
        // The summary counts only the files that were decrypted; each failure comes after it as an
        // indented warning with the container's name.
        QCOMPARE(b_->console(), (QStringList{"success|Folder decrypted: 1 file(s).",
                                             "warning|  b.txt.kaldren: " + AUTH_FAILED}));
        QCOMPARE(ui_script::choosers_seen().back().title,
                 QString("Select folder containing encrypted files"));
        QCOMPARE(read_text(dir / "a.txt"), std::string("a"));
        // The subfolder was searched, since b.txt.kaldren was tried and failed, and its container
        // is left in place.
        QVERIFY(fs::exists(dir / "sub" / "b.txt.kaldren"));
        // A file without the container extension is neither touched nor reported.
        QCOMPARE(read_text(dir / "c.txt"), std::string("not a container, not taken"));
        QCOMPARE(b_->app.toasts.size(), 1u);
        // The toast counts decrypted files, here 1.
        QCOMPARE(b_->app.toasts[0].text, QString("\u2713  1 file(s) decrypted"));
        QVERIFY(!FlowBench::windows().contains("CooldownModal"));  // folders show none
    }

    // ---- verification ------------------------------------------------------

    // The result line and window, the audit line; neither the cooldown (one
    // is even running) nor the file's counter changes, and nothing is written.
    void verify_data() {
        // For the rows that succeed, the text is only a prefix because the payload details come
        // after it; for the failing row it is the whole text.
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("right password")
            << "pw" << true
            << "\u2713  Integrity OK  \u00b7  Format v3 / dual-slot  \u00b7  AES-256-GCM  \u00b7  "
               "Attempts limit: 3  \u00b7  Payload: ";
        // The decoy password passes too, and the result names the decoy slot.
        QTest::newRow("duress password")
            << "duress" << true << "\u2713  Integrity OK  (decoy slot matched)  \u00b7  Payload: ";
        QTest::newRow("wrong password")
            << "wrong" << false
            << "\u2715  Authentication failed \u2014 wrong password or USB, or file corrupted.";
    }
    void verify() {
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        write_text(b_->on_drive("a.txt"), "secret");
        // Encrypted with a limit of 3 and a duress password, which is what the right-password row
        // expects to be reported.
        const fs::path c =
            encrypt_file(b_->on_drive("a.txt"), "pw", FLOW_USB_ID, 3, std::string("duress"));
        // A copy of the container's bytes, to show later that verification wrote nothing.
        const std::string before = read_text(c);
        // Two failures start a cooldown; their count and last time are kept to show that
        // verification changes neither.
        brute_mark_fail();
        brute_mark_fail();
        const double ts = brute_last_fail_ts();
        // Verification opens the chooser first, answered here with the container's full path.
        ui_script::answer_chooser({qs(c)});
        answer_password(password);
        QString shown_title;
        // The result window's title is read before OK is clicked, since the window is gone once
        // the flow has settled.
        ui_script::answer_modal([&](KalModalBase& m) {
            shown_title = m.window()->findChild<QLabel*>("verify_title")->text();
            m.window()->findChild<QAbstractButton*>("btn_ok")->click();
        });
        b_->ops.verify_data();
        QVERIFY(b_->settle());
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        // Verification asks only for the password: no file type question and no cooldown window.
        QCOMPARE(FlowBench::windows(), (QStringList{"PasswordDialog", "VerifyResultModal"}));
        QCOMPARE(ui_script::choosers_seen().back().title,
                 QString("Select .kaldren file to verify"));
        const QStringList console = b_->console();
        QCOMPARE(console.size(), 1);
        const QString want =
            (ok ? "success|" : "error|") + QString("VERIFY a.txt.kaldren: ") + text;
        // A success must begin with the expected text; a failure must match it exactly.
        QVERIFY2(ok ? console[0].startsWith(want) : console[0] == want, qPrintable(console[0]));
        QCOMPARE(shown_title,
                 ok ? QString("File Integrity OK") : QString("Integrity Check Failed"));
        QCOMPARE(audit_lines("VERIFY"),
                 QStringList{QString(ok ? "OK" : "FAIL") + " a.txt.kaldren"});
        QCOMPARE(brute_fail_count(), 2LL);
        QCOMPARE(brute_last_fail_ts(), ts);
        // The file's attempt counter stays at 0 even when the password is wrong.
        QCOMPARE(get_attempt_count(c), 0LL);
        QCOMPARE(read_text(c), before);
        // Verification runs without a worker.
        QCOMPARE(b_->app.workers_started, 0u);
    }

    void verify_ends_quietly_data() {
        // An empty name cancels the chooser, a folder name is chosen in place of a container, and
        // in the last row a valid container is chosen but the password dialog is then cancelled.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("password_cancelled");
        QTest::newRow("chooser cancelled") << QString() << false;
        QTest::newRow("a folder") << "docs" << false;
        QTest::newRow("password cancelled") << "a.txt.kaldren" << true;
    }
    void verify_ends_quietly() {
        QFETCH(QString, chosen);
        QFETCH(bool, password_cancelled);
        container(*b_, "a.txt", "secret");
        fs::create_directories(b_->on_drive("docs"));
        // Only the chooser's answer is scripted here.
        script({"choose:" + chosen}, b_->drive());
        // In the password row the dialog's cancel button is clicked as well.
        if (password_cancelled) ui_script::click("btn_cancel");
        b_->ops.verify_data();
        QVERIFY(b_->settle());
        // Unlike a cancelled decryption, each of these exits leaves no console line and no audit
        // line.
        QVERIFY(b_->app.lines.empty());
        QVERIFY(audit_lines("VERIFY").isEmpty());
        // Only the password row opens a window, because the other two end while the chooser is
        // still in play.
        QCOMPARE(FlowBench::windows(),
                 password_cancelled ? QStringList{"PasswordDialog"} : QStringList{});
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
    }
};

KALDREN_GUI_TEST_MAIN(DecryptFlowTest)

#include "test_flows_decrypt.moc"
