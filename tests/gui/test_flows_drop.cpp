// The drop zone: which paths a drop names, what one dropped item or several
// lead to (questions, cooldown gate, batch limit, batches and their lines),
// and the zone on the real main window (its look idle, hovered and without
// drag and drop, a real drop event with awkward names, a click).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <sys/stat.h>

#include <fstream>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "access/reset_password.h"
#include "engine/file_ops.h"
#include "flows_fixture.h"
#include "gui/flows/drop_paths.h"
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/theme/canvas.h"
#include "gui/theme/palette.h"
#include "usb/bindings.h"
#include "usb/drives.h"

using namespace kaldren;
using namespace kaldren::test;
namespace fs = std::filesystem;

namespace {

using Steps = std::vector<QString>;

// The texts drawn on a canvas, in drawing order.
QStringList canvas_texts(const Canvas* cv) {
    // Ids 1 to 999 are tried in turn and missing ids are skipped, so the texts come out in id
    // order and any item with an id of 1000 or above is never seen.
    QStringList out;
    for (int id = 1; id < 1000; ++id)
        if (const Canvas::Item* it = cv->item(id); it && it->kind == Canvas::Kind::Text)
            out << it->text;
    return out;
}
QColor canvas_outline(const Canvas* cv) {
    // The outline of the first rectangle by id, or an invalid QColor when the canvas has none.
    for (int id = 1; id < 1000; ++id)
        if (const Canvas::Item* it = cv->item(id); it && it->kind == Canvas::Kind::Rectangle)
            return it->outline;
    return {};
}

// The verb of the progress window that is open.
QString progress_verb() {
    // Only a visible top-level window named ProgressModal counts; when none is open the result is
    // empty, which is what the cancelled rows of several_items expect.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ProgressModal" && w->isVisible())
            if (auto* l = w->findChild<QLabel*>("progress_verb")) return l->text();
    return {};
}

}  // namespace

// Lets Steps be a QTest data column; this has to be outside any namespace.
Q_DECLARE_METATYPE(Steps)

class DropFlowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FlowBench> b_;
    // Holds the global DND flag from before the test, so tests that change it can have it put back
    // in cleanup.
    bool dnd_ = false;

    // Full path of a name on the drive, in the QString form the drop functions take.
    QString at(const std::string& name) const { return qs(b_->on_drive(name)); }
    fs::path make_container(const std::string& name, const std::string& password = "pw",
                            long long limit = 0) {
        // Each plain file gets its own text before it is encrypted; the container's path is
        // returned.
        write_text(b_->on_drive(name), "content of " + name);
        return encrypt_file(b_->on_drive(name), password, FLOW_USB_ID, limit);
    }

  private slots:
    void initTestCase() { quiet_offscreen_warnings(); }
    void init() {
        // The flag is saved before the bench is built, so the value restored later is the one from
        // before the test.
        dnd_ = DND;
        b_ = std::make_unique<FlowBench>();
    }
    void cleanup() {
        // The bench goes first; then the flag and the partition source set by the main-window
        // tests are put back, so the next test does not inherit them.
        b_.reset();
        DND = dnd_;
        set_partition_source(nullptr);
    }

    // ---- the drop text ---------------------------------------------------------

    void drop_text_splits_data() {
        // The rows show the rules of split_drop_text: braces keep a path with blanks together,
        // runs of spaces separate paths, text after an unmatched opening brace is dropped, braces
        // inside a name stay, empty braces give an empty path, outer white space is trimmed, a tab
        // does not separate, quotes do not group, and a text of blanks gives no paths.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("braces around blanks")
            << "{/home/u/my notes.txt} /home/u/b.txt"
            << QStringList{"/home/u/my notes.txt", "/home/u/b.txt"};
        QTest::newRow("three blanks")
            << "/a/x.txt   /a/y.txt" << QStringList{"/a/x.txt", "/a/y.txt"};
        QTest::newRow("unmatched brace") << "{/a/one} {/a/two" << QStringList{"/a/one"};
        QTest::newRow("braces inside a name") << "/a/x{1}.txt" << QStringList{"/a/x{1}.txt"};
        QTest::newRow("empty braces") << "{} /a/z" << QStringList{"", "/a/z"};
        QTest::newRow("white space around") << " \t/a/x \n" << QStringList{"/a/x"};
        QTest::newRow("tabs belong to a path") << "/a/x\t/a/y" << QStringList{"/a/x\t/a/y"};
        QTest::newRow("quotes split at the blank")
            << "\"/a/my notes\"" << QStringList{"\"/a/my", "notes\""};
        QTest::newRow("a closing brace outside") << "/a/x} /b" << QStringList{"/a/x}", "/b"};
        QTest::newRow("nothing") << "   " << QStringList{};
    }
    void drop_text_splits() {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        // Only the splitting is checked here; the paths do not have to exist.
        QCOMPARE(split_drop_text(text), paths);
    }

    // Quotes at both ends go, only what exists stays, in order, repeated.
    void only_existing_paths_stay() {
        // A regular file, a name with a blank, a folder, a dangling symlink and a named pipe, so
        // each kind of entry can be checked against the filter.
        write_text(b_->on_drive("x.txt"), "x");
        write_text(b_->on_drive("my notes.txt"), "n");
        fs::create_directories(b_->on_drive("dir"));
        // The link's target "missing" does not exist, so the link is dropped, while the pipe and
        // the folder are kept.
        fs::create_symlink("missing", b_->on_drive("dangling"));
        QVERIFY(::mkfifo(b_->on_drive("pipe").c_str(), 0600) == 0);
        // The same file comes twice, and the empty quoted pair at the end comes to nothing.
        const QString text = "\"" + at("x.txt") + "\" {" + at("my notes.txt") + "} " +
                             at("gone.txt") + " " + at("dangling") + " " + at("pipe") + " {" +
                             at("dir") + "} " + at("x.txt") + " \"\"";
        // The missing file and the dangling link are dropped; the duplicate stays in its place.
        QCOMPARE(_parse_drop_paths(text), (QStringList{at("x.txt"), at("my notes.txt"), at("pipe"),
                                                       at("dir"), at("x.txt")}));
    }

    // A file manager's drop: its files taken whole, whatever their names.
    void dropped_files_are_taken_whole() {
        // Names with braces and quotes that splitting a drop text would cut apart or change.
        const QStringList names = {"a {b}.txt", "\"quoted\" name.txt", "{x", "plain.txt"};
        QStringList files;
        for (const QString& n : names) {
            write_text(b_->on_drive(n.toStdString()), "x");
            files << at(n.toStdString());
        }
        // A missing path in the middle of the list checks that a non-existent file is left out of
        // the URL list as well.
        files.insert(2, at("gone.txt"));
        // The result matches the file list and not what the text would split into, so the listed
        // paths take precedence over the text.
        QCOMPARE(
            dropped_paths(DropPayload{files, drop_text(files)}),
            (QStringList{at("a {b}.txt"), at("\"quoted\" name.txt"), at("{x"), at("plain.txt")}));
    }

    // ---- what a drop leads to ----------------------------------------------

    void nothing_existing() {
        // Neither path exists, one of them in braces, so there is nothing to act on.
        b_->drops._on_drop(at("gone.txt") + " {" + at("also gone") + "}");
        QVERIFY(b_->settle());
        QCOMPARE(b_->console(), QStringList{"error|Invalid dropped path(s)."});
        // The error comes before any check of the drive and before any window opens.
        QCOMPARE(b_->app.require_usb_calls, 0);
        QVERIFY(ui_script::modals_seen().empty());
    }

    // One item: a container goes to decryption (gate first), a plain file to
    // encryption (password twice and limit only: AES, no duress, no reset
    // password even with a limit), a folder asks first.
    void one_item_data() {
        // In each row the dropped item (relative to the drive, or a braced text), the scripted
        // answers, the windows in order and every console line.
        QTest::addColumn<QString>("item");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QStringList>("console");
        const QString cooling = "warning|Cooldown active \u2014 wait before retrying.";
        // A dropped container skips the file type question and the chooser because the drop names
        // the path; the cooldown gate still comes first.
        QTest::newRow("a container, during a cooldown")
            << "c.txt.kaldren" << Steps{"cooldown", "pw:pw"}
            << QStringList{"CooldownModal", "PasswordDialog"}
            << QStringList{cooling, "success|Decrypted \u2192 c.txt"};
        // The summary line states the limit that was entered, here 2, and the cipher.
        QTest::newRow("a plain file")
            << "p.txt" << Steps{"pw:pw", "limit:2"}
            << QStringList{"PasswordDialog", "AttemptLimitDialog"}
            << QStringList{
                   "success|Encrypted \u2192 p.txt.kaldren  \u00b7  attempts: 2  \u00b7  "
                   "AES-256-GCM"};
        // A folder opens a choice first; "encrypt" then leads on to the same password and limit
        // questions as a single file.
        QTest::newRow("a folder, encrypted")
            << "dir" << Steps{"encrypt", "pw:pw", "limit:0"}
            << QStringList{"ChoiceDialog", "PasswordDialog", "AttemptLimitDialog"}
            << QStringList{"success|Folder encrypted: 1 file(s)  \u00b7  AES-256-GCM"};
        QTest::newRow("a folder, choice cancelled")
            << "dir" << Steps{"cancel"} << QStringList{"ChoiceDialog"} << QStringList{};
        // A cancelled password on a dropped item leaves no console line.
        QTest::newRow("a plain file, password cancelled")
            << "p.txt" << Steps{"cancel"} << QStringList{"PasswordDialog"} << QStringList{};
        // The unmatched brace drops the container after it, so only p.txt remains; it is a plain
        // file, so the flow is encryption, stopped here at the limit dialog.
        QTest::newRow("unmatched brace keeps the path before it")
            << "{p.txt} {c.txt.kaldren" << Steps{"pw:pw", "cancel"}
            << QStringList{"PasswordDialog", "AttemptLimitDialog"} << QStringList{};
    }
    void one_item() {
        QFETCH(QString, item);
        QFETCH(Steps, steps);
        QFETCH(QStringList, windows);
        QFETCH(QStringList, console);
        if (item.contains("c.txt.kaldren")) make_container("c.txt");  // keys take time
        write_text(b_->on_drive("p.txt"), "plain");
        fs::create_directories(b_->on_drive("dir"));
        write_text(b_->on_drive("dir/f.txt"), "f");
        // Only this row marks a failure, found by its data tag, so only it has a cooldown running.
        if (QTest::currentDataTag() == QString("a container, during a cooldown")) brute_mark_fail();
        script(steps, b_->drive());
        // A plain name becomes a full path; a braced text gets the drive put after each opening
        // brace, so "{p.txt}" becomes "{<drive>/p.txt}".
        QString text = item;
        if (!item.startsWith('{'))
            text = at(item.toStdString());
        else
            text.replace("{", "{" + qs(b_->drive()) + "/");
        b_->drops._on_drop(text);
        QVERIFY(b_->settle());
        QCOMPARE(FlowBench::windows(), windows);
        QCOMPARE(b_->console(), console);
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        // The dropped path is never checked against the drive through require_usb_path.
        QCOMPARE(b_->app.require_usb_path_calls, 0);
    }

    // Several items: the action follows from what was dropped, or is asked.
    void several_items_data() {
        // The verb column is the progress window's heading while the batch runs; it is empty for
        // the rows that end before any work.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QStringList>("console");
        QTest::newRow("two containers: no choice")
            << QStringList{"a.txt.kaldren", "b.txt.kaldren"} << Steps{"pw:pw"}
            << QStringList{"PasswordDialog"} << "DECRYPTING 2 ITEMS"
            << QStringList{"success|Batch decrypted: 2 item(s)."};
        // Two plain files lead straight to encryption; with a limit of 1 a reset password is
        // offered, and skipping it adds no line.
        QTest::newRow("two plain files: no choice, reset password skipped quietly")
            << QStringList{"p.txt", "q.txt"} << Steps{"pw:pw", "limit:1", "skip"}
            << QStringList{"PasswordDialog", "AttemptLimitDialog", "ResetPasswordCreateDialog"}
            << "ENCRYPTING 2 ITEMS" << QStringList{"success|Batch encrypted: 2 item(s)."};
        // The heading counts the 3 dropped items, but the summary counts 4 files: p.txt, q.txt,
        // dir/f.txt and dir/sub/g.txt.
        QTest::newRow("plain files and a folder, reset password saved")
            << QStringList{"p.txt", "dir", "q.txt"}
            << Steps{"encrypt", "pw:pw", "limit:1", "reset:reset-pw"}
            << QStringList{"ChoiceDialog", "PasswordDialog", "AttemptLimitDialog",
                           "ResetPasswordCreateDialog"}
            << "ENCRYPTING 3 ITEMS"
            << QStringList{"success|Reset password saved to USB.",
                           "success|Batch encrypted: 4 item(s)."};
        // Given the choice "decrypt", the plain file fails as a container and is listed after the
        // summary.
        QTest::newRow("a container and a plain file: asked")
            << QStringList{"a.txt.kaldren", "p.txt"} << Steps{"decrypt", "pw:pw"}
            << QStringList{"ChoiceDialog", "PasswordDialog"} << "DECRYPTING 2 ITEMS"
            << QStringList{"success|Batch decrypted: 1 item(s).",
                           "warning|  p.txt: File is too small or severely corrupted."};
        // Unlike a single dropped container, a batch asks for the password before the cooldown
        // gate.
        QTest::newRow("containers during a cooldown: password first, then the gate")
            << QStringList{"a.txt.kaldren", "b.txt.kaldren"} << Steps{"pw:pw", "cooldown"}
            << QStringList{"PasswordDialog", "CooldownModal"} << "DECRYPTING 2 ITEMS"
            << QStringList{"warning|Cooldown active \u2014 wait before retrying.",
                           "success|Batch decrypted: 2 item(s)."};
        QTest::newRow("choice cancelled")
            << QStringList{"a.txt.kaldren", "p.txt"} << Steps{"cancel"}
            << QStringList{"ChoiceDialog"} << QString() << QStringList{};
        QTest::newRow("password cancelled")
            << QStringList{"p.txt", "q.txt"} << Steps{"cancel"} << QStringList{"PasswordDialog"}
            << QString() << QStringList{};
        QTest::newRow("limit cancelled")
            << QStringList{"p.txt", "q.txt"} << Steps{"pw:pw", "cancel"}
            << QStringList{"PasswordDialog", "AttemptLimitDialog"} << QString() << QStringList{};
    }
    void several_items() {
        QFETCH(QStringList, items);
        QFETCH(Steps, steps);
        QFETCH(QStringList, windows);
        QFETCH(QString, verb);
        QFETCH(QStringList, console);
        for (const char* c : {"a.txt", "b.txt"})  // only those dropped: keys take time
            if (items.contains(QString(c) + ".kaldren")) make_container(c);
        write_text(b_->on_drive("p.txt"), "p");
        write_text(b_->on_drive("q.txt"), "q");
        fs::create_directories(b_->on_drive("dir/sub"));
        write_text(b_->on_drive("dir/f.txt"), "f");
        write_text(b_->on_drive("dir/sub/g.txt"), "g");
        // Both cooldown rows are found by the word in their tag.
        if (QString(QTest::currentDataTag()).contains("cooldown")) brute_mark_fail();
        script(steps, b_->drive());
        QStringList files;
        for (const QString& i : items) files << at(i.toStdString());
        // The drop carries the list of paths and a text made from it.
        b_->drops._on_drop(DropPayload{files, drop_text(files)});
        // Read straight after the drop returns and before settle, while the batch's progress
        // window is still open.
        QCOMPARE(progress_verb(), verb);
        QVERIFY(b_->settle());
        QCOMPARE(FlowBench::windows(), windows);
        QCOMPARE(b_->console(), console);
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        // In the cancelled rows no worker ran and every dropped input is still there.
        if (verb.isEmpty()) {
            QCOMPARE(b_->app.workers_started, 0u);
            QVERIFY(fs::exists(b_->on_drive("p.txt")));
            QVERIFY(!items.contains("a.txt.kaldren") || fs::exists(b_->on_drive("a.txt.kaldren")));
            return;
        }
        // Statistics refreshed as after a single operation; the toast counts files.
        QCOMPARE(b_->app.stats_refreshes, 1);
        QCOMPARE(b_->app.toasts.size(), 1u);
        // The summary is found among the lines even when the reset password line comes before it.
        const QString summary = console.filter("|Batch ").front();
        // From "success|Batch encrypted: 4 item(s)." the text after ": " is "4 item(s).", and its
        // first word is "4".
        const QString n = summary.section(": ", 1).section(' ', 0, 0);
        // The toast repeats the summary's count with the verb that matches the heading.
        QCOMPARE(b_->app.toasts[0].text, "\u2713  " + n + " item(s) " +
                                             (verb.startsWith("EN") ? "encrypted" : "decrypted"));
    }

    // Per-item failures end up as warning lines after the summary: a wrong
    // password counts against each file, a blocked one says so, no cooldown
    // window opens, and the batch goes on to its end.
    void a_decrypting_batch_with_the_wrong_password() {
        // Limit 1 makes a locked file, limit 3 gives attempts remaining, and no limit gives the
        // plain authentication message.
        const fs::path a = make_container("a.txt", "pw", 1);
        const fs::path c = make_container("c.txt", "pw", 3);
        const fs::path d = make_container("d.txt");
        script({"pw:wrong"}, b_->drive());
        // The drop has paths and an empty text.
        b_->drops._on_drop(DropPayload{{qs(a), qs(c), qs(d)}, {}});
        QVERIFY(b_->settle());
        QCOMPARE(b_->console(),
                 (QStringList{"success|Batch decrypted: 0 item(s).",
                              "warning|  a.txt.kaldren: LOCKED \u2014 Maximum attempts (1) "
                              "exceeded.\nFurther decryption attempts are blocked.",
                              "warning|  c.txt.kaldren: Authentication failed.\nAttempts "
                              "remaining: 2 / 3",
                              "warning|  d.txt.kaldren: Authentication failed.\nWrong password "
                              "or unauthorised USB drive."}));
        QCOMPARE(FlowBench::windows(), QStringList{"PasswordDialog"});
        // Every failed file adds to the global failure count, even though no cooldown window
        // opens.
        QCOMPARE(brute_fail_count(), 3LL);
        QCOMPARE(get_attempt_count(c), 1LL);
        // A toast still appears, with a count of zero.
        QCOMPARE(b_->app.toasts[0].text, QString("\u2713  0 item(s) decrypted"));
        for (const fs::path& p : {a, c, d}) QVERIFY(fs::exists(p));
    }

    // The batch limit counts files; folders do not count.
    void batch_limit_data() {
        // The rows sit on either side of the limit: 100 files plus a folder are let through, and
        // 101 files are refused.
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("refused");
        QTest::newRow("100 files and a folder") << 100 << true << false;
        QTest::newRow("101 files") << 101 << false << true;
    }
    void batch_limit() {
        QFETCH(int, files);
        QFETCH(bool, folder);
        QFETCH(bool, refused);
        fs::create_directories(b_->on_drive("many"));
        QStringList dropped;
        for (int i = 0; i < files; ++i) {
            const std::string name = "many/f" + std::to_string(i) + ".txt";
            write_text(b_->on_drive(name), "x");
            dropped << at(name);
        }
        // The drive itself is the folder dropped along with the files.
        if (folder) dropped << qs(b_->drive());
        // The refused row answers the alert; the row that is let through cancels the ChoiceDialog.
        if (refused)
            ui_script::click("btn_ok");
        else
            ui_script::click("btn_cancel");  // the choice a folder brings
        b_->drops._on_drop(DropPayload{dropped, drop_text(dropped)});
        QVERIFY(b_->settle());
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        if (refused) {
            QCOMPARE(FlowBench::windows(), QStringList{"AlertModal"});
            const QStringList alerts = FlowBench::alerts();
            // The alert names the dropped count, the limit and folders.
            QVERIFY2(alerts[0].startsWith("warning|Batch Limit|") && alerts[0].contains("101") &&
                         alerts[0].contains("100") && alerts[0].contains("folder"),
                     qPrintable(alerts[0]));
        } else {
            QCOMPARE(FlowBench::windows(), QStringList{"ChoiceDialog"});
        }
        // Neither row writes a console line or starts a worker, and the files are left as they
        // were.
        QVERIFY(b_->app.lines.empty());
        QCOMPARE(b_->app.workers_started, 0u);
        QVERIFY(fs::exists(b_->on_drive("many/f0.txt")));
    }

    // A reset password that the drive cannot take ends the drop before
    // anything is processed.
    void a_reset_password_that_cannot_be_stored() {
        // The drive is made read-only by remounting it, which needs a real drive.
        if (!b_->real_drive()) QSKIP("needs root: the drive is made read-only by remounting it");
        write_text(b_->on_drive("p.txt"), "p");
        write_text(b_->on_drive("q.txt"), "q");
        // The last step answers the alert about the reset password.
        script({"pw:pw", "limit:2", "reset:reset-pw", "ok"}, b_->drive());
        QVERIFY(b_->remount_drive(true));
        b_->drops._on_drop(DropPayload{{at("p.txt"), at("q.txt")}, {}});
        QVERIFY(b_->settle());
        // The drive is made writable again before any check that could end the test early.
        QVERIFY(b_->remount_drive(false));
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
        QCOMPARE(FlowBench::alerts().size(), 1);
        QVERIFY(FlowBench::alerts()[0].startsWith("error|Reset Password Not Saved|"));
        // No worker started, so p.txt is still plain.
        QCOMPARE(b_->app.workers_started, 0u);
        QCOMPARE(read_text(b_->on_drive("p.txt")), std::string("p"));
    }

    // ---- the zone on the main window ---------------------------------------------

    void the_zone_without_drag_and_drop() {
        // The flag is read when the window is built, so it is set before KALDRENApp is created.
        DND = false;
        save_usb_config(b_->drive().string());  // no first-run wizard
        KALDRENApp app;
        auto* cv = app.parent_widget()->findChild<Canvas*>("drop_zone");
        // Without drag and drop the zone takes no drops and offers only a click.
        QVERIFY(!cv->acceptDrops());
        QCOMPARE(canvas_texts(cv), (QStringList{"\u2B07", "CLICK TO SELECT FILE OR FOLDER"}));
        QCOMPARE(canvas_outline(cv), QColor(C.border_hi));
        // Hovering changes the arrow, the text and the outline colour even with drag and drop off.
        app._drop_hover(true);
        QCOMPARE(canvas_texts(cv), (QStringList{"\u2B06", "DROP HERE"}));
        QCOMPARE(canvas_outline(cv), QColor(C.accent));
        app._drop_hover(false);
        QCOMPARE(canvas_texts(cv), (QStringList{"\u2B07", "CLICK TO SELECT FILE OR FOLDER"}));
    }

    // A real drop event, with names a drop text could not carry whole; the
    // drag hovering first, the zone idle again after the drop.
    void a_drop_on_the_main_window() {
        const std::string drive = b_->drive().string();
        // A single mounted partition at the test drive's folder, so the drive saved in the config
        // is found.
        set_partition_source([drive] {
            return std::vector<Partition>{{"/dev/sdx1", drive, "vfat", "rw"}};
        });
        QVERIFY(save_usb_config(drive));
        // Set before the window is built, so the zone accepts drops.
        DND = true;
        auto app = std::make_unique<KALDRENApp>();
        auto* cv = app->parent_widget()->findChild<Canvas*>("drop_zone");
        QVERIFY(cv->acceptDrops());
        QCOMPARE(canvas_texts(cv).last(),
                 QString("DROP FILES OR FOLDERS  \u00b7  or click to browse"));

        QStringList files;
        for (const char* n : {"my {notes}.txt", "\"x\" y.txt"}) {
            write_text(b_->on_drive(n), n);
            files << at(n);
        }
        // The drop carries only URLs, with no text, so names that braces and quotes would break
        // reach the flow whole.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        // Sending the drag's enter event to the zone shows that it accepts and switches to its
        // hover look.
        QApplication::sendEvent(cv, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(canvas_texts(cv).last(), QString("DROP HERE"));

        // The answers are scripted only after the enter event, just before the drop itself.
        script({"pw:pw", "limit:0"}, b_->drive());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cv, &drop);
        // Encryption runs in the background, so the test waits up to 10 seconds for both
        // containers to appear.
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(b_->on_drive("my {notes}.txt.kaldren")) &&
                                     fs::exists(b_->on_drive("\"x\" y.txt.kaldren")),
                                 10000);
        // After the drop the zone has its idle text again.
        QCOMPARE(canvas_texts(cv).last(),
                 QString("DROP FILES OR FOLDERS  \u00b7  or click to browse"));
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
    }

    // A click (or Space) asks what to do and starts that flow.
    void a_click_on_the_zone() {
        const std::string drive = b_->drive().string();
        // As in the drop test, the drive is made to look mounted so the flow can go on.
        set_partition_source([drive] {
            return std::vector<Partition>{{"/dev/sdx1", drive, "vfat", "rw"}};
        });
        QVERIFY(save_usb_config(drive));
        auto app = std::make_unique<KALDRENApp>();
        // Queued ahead of the click: "encrypt" for the choice, then cancel for the password
        // dialog.
        ui_script::click("btn_encrypt");
        ui_script::click("btn_cancel");
        auto* cv = app->parent_widget()->findChild<Canvas*>("drop_zone");
        QTest::mouseClick(cv, Qt::LeftButton);
        QCOMPARE(FlowBench::windows(), (QStringList{"ChoiceDialog", "PasswordDialog"}));
        auto* console = app->parent_widget()->findChild<QPlainTextEdit*>("console");
        // The line is read from the main window's console widget, where a cancelled encryption
        // leaves its message as the last line.
        QVERIFY2(console->toPlainText().trimmed().endsWith("\u203a Encryption cancelled."),
                 qPrintable(console->toPlainText()));
        QVERIFY2(FlowBench::script_problems().isEmpty(), qPrintable(FlowBench::script_problems()));
    }
};

KALDREN_GUI_TEST_MAIN(DropFlowTest)

#include "test_flows_drop.moc"
