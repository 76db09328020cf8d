// The backup menu, the create, restore and manage windows and their flows,
// with real backups in a temporary configuration folder.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/backup_store.h"
#include "core/digest.h"
#include "core/paths.h"
#include "gui/dialogs/secret_entry.h"
#include "gui/flows/backup_flows.h"
#include "gui/main/flags.h"
#include "gui/manage/backup_create_modal.h"
#include "gui/manage/backup_delete_password_modal.h"
#include "gui/manage/backup_manage_modal.h"
#include "gui/manage/backup_restore_modal.h"
#include "gui/manage/change_pw_modal.h"
#include "gui/manage/simple_input_modal.h"
#include "gui/support/fake_services.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_script.h"
#include "gui/theme/workers.h"
#include "gui_test_env.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using test::FakeServices;

namespace {

// Parent folders are created first so a file can go into a fresh subfolder of the work folder. The
// ofstream temporary truncates an existing file, which is how a file that was backed up gets
// overwritten before a restore ("alpha" becomes "changed since").
void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Reads the whole file in binary mode, so restored contents can be compared byte for byte with
// what was written.
std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Creates a backup of `files` and returns its id.
std::string make_backup(const std::vector<fs::path>& files, const std::string& name,
                        const std::string& pw) {
    // create_backup takes plain string paths, so the fs::path list is converted first, keeping its
    // order.
    std::vector<std::string> paths;
    for (const fs::path& f : files) paths.push_back(f.string());
    const BackupResult r = create_backup(paths, name, pw);
    // A failed creation stops the whole run with the backup module's own message, instead of
    // letting later checks fail on an index entry that is not there.
    if (!r.ok) qFatal("%s", r.message.c_str());
    // The id is read from the last entry of the freshly loaded index. This relies on a new backup
    // being appended to the end of the index.
    return _load_backup_index().back().id;
}

// Rewrites the index as an earlier version kept it: an unsalted hash.
void make_old_style(const std::string& pw) {
    // The index file is parsed as a JSON list of entries. Every entry present at this moment is
    // rewritten with the same password. A backup made after this call keeps the current form,
    // which is how one old-style and one new-style entry are set up side by side.
    json index = json::parse(read_text(BACKUP_INDEX));
    for (json& e : index) {
        e.erase("pw_verifier");
        e["pw_hash"] = sha256_hex(pw);
    }
    // Pretty-printed with two-space indents; ordered_json writes the untouched keys back in their
    // original order.
    write_text(BACKUP_INDEX, index.dump(2));
}

// Whether `w` or a widget it sits in was hidden on purpose (a rebuilt list
// hides its old widgets until they are deleted). Widgets that are merely not
// shown yet (added to an open window a moment ago) count as shown.
bool put_away(QWidget* w, QWidget* top) {
    // Walks up from w to top, but does not check top itself. A widget hidden through hide() is
    // hidden and has the explicit show/hide attribute. A child added to an open window and not yet
    // shown is hidden but lacks the attribute, so it does not count as put away.
    for (; w && w != top; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    return false;
}

// The widget of that name that is not put away.
template <class T>
T* child(KalModalBase& m, const char* name) {
    // Returns the first match in findChildren order, or nullptr when every match is put away.
    for (T* w : m.window()->findChildren<T*>(QLatin1String(name)))
        if (!put_away(w, m.window())) return w;
    return nullptr;
}

// Queues an answer for the next window that closes it in any case, also when
// a check inside it failed (which returns from the answer early).
void answer(std::function<void(KalModalBase&)> fn) {
    // fn is copied into the queued callback, so the answer outlives this call. Anything fn
    // captures by reference must still exist when the window opens, which holds here because each
    // flow is started in the same test body right after queuing.
    ui_script::answer_modal([fn](KalModalBase& m) {
        fn(m);
        // A check that fails inside fn returns from fn only. This close then still ends the
        // window, so the flow that opened it can go on and report.
        if (!m.is_closed()) m.close_without_value();
    });
}

// Same filter as child, but it collects every shown match. Tests use it to count rows after the
// list has been rebuilt.
template <class T>
QList<T*> visible_children(KalModalBase& m, const char* name) {
    QList<T*> out;
    for (T* w : m.window()->findChildren<T*>(QLatin1String(name)))
        if (!put_away(w, m.window())) out << w;
    return out;
}

// The text is set directly rather than typed, so no key events reach the entry.
void type_secret(KalModalBase& m, const char* name, const QString& text) {
    child<QLineEdit>(m, name)->setText(text);
}

// QAbstractButton::click emits clicked synchronously, so the window's handler has already run when
// this returns. Answers depend on this when they read the error line right after a click.
void click(KalModalBase& m, const char* button) {
    child<QPushButton>(m, button)->click();
}

// Reads the label named error_line, where the windows report failed checks.
QString error_of(KalModalBase& m) {
    return child<QLabel>(m, "error_line")->text();
}

// Progress windows open over the main window.
int open_progress_windows(FakeServices& app) {
    // Only visible widgets named ProgressModal under the main window are counted. A progress
    // window that still exists but has been hidden does not raise the count.
    int n = 0;
    for (QWidget* w : app.parent_widget()->findChildren<QWidget*>("ProgressModal"))
        if (w->isVisible()) ++n;
    return n;
}

// Timeout in milliseconds, 30 s, for the QTRY_..._WITH_TIMEOUT waits that cover key derivations.
constexpr int kSlow = 30000;  // key derivations on a loaded machine

}  // namespace

class ManageBackupsTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;
    // The folder holding the files to back up. It is replaced in init, so each test starts with an
    // empty folder and the previous one is destroyed.
    std::unique_ptr<test::TempDir> work_;

    // Writes name into the work folder, with "data" as default content, and returns its full path.
    fs::path file(const std::string& name, const std::string& text = "data") {
        write_text(work_->path() / name, text);
        return work_->path() / name;
    }

  private slots:
    void initTestCase() { test::quiet_offscreen_warnings(); }
    // The order matters. Resetting the home gives an empty backup index, and a new work folder
    // gives no leftover files. Clearing ui_script drops queued answers from the previous test.
    // Strict mode makes an unanswered chooser cancel at once, as the create-window test relies on.
    void init() {
        home_.reset();
        work_ = std::make_unique<test::TempDir>();
        ui_script::reset();
        ui_script::set_strict(true);
    }
    // Waits for background work, so a key derivation started by one test cannot finish inside the
    // next test's fresh home.
    void cleanup() { wait_for_workers(); }

    // ---- the menu ---------------------------------------------------------

    void menu_entries() {
        // No answer is queued before make_menu, so building the menu opens no window.
        FakeServices app;
        BackupFlows flows(app);
        std::unique_ptr<QMenu> menu(flows.make_menu(app.parent_widget()));
        QStringList texts;
        // Separators are recorded as "-", so the comparison also pins the single separator between
        // Restore and Manage.
        for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(texts, QStringList({QString::fromUtf8("  \U0001F4BE  Create backup"),
                                     QString::fromUtf8("  \u2B06  Restore backup"), "-",
                                     QString::fromUtf8("  \u270E  Manage backup")}));
        QVERIFY(!menu->isTearOffEnabled());
        // An entry runs its action once the menu has closed.
        ui_script::dismiss();
        // The manage window is closed by the dismiss queued above. QTRY is needed because the
        // action runs only after the menu has closed, not inside trigger().
        menu->findChild<QAction*>("menu_manage")->trigger();
        QTRY_COMPARE(app.texts(), QStringList({"Backup manager closed."}));
        // modals_seen records the class name of each window opened, so this proves the entry
        // opened the manage window and not another one.
        QCOMPARE(ui_script::modals_seen().back().name, QString("BackupManageModal"));
    }

    void the_menu_opens_below_its_button_and_runs_the_chosen_entry() {
        FakeServices app;
        BackupFlows flows(app);
        // The button is 40 pixels high and parented to the main window. The expected menu
        // position, (0, 40) in button coordinates, is therefore directly under the button's
        // bottom-left corner.
        auto* button = new QPushButton("BACKUP", app.parent_widget());
        button->setGeometry(20, 30, 120, 40);
        button->show();
        flows._show_backup_menu(button);
        QMenu* menu = nullptr;
        // The popup appears asynchronously, so the check polls until the active popup is a QMenu.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QCOMPARE(menu->pos(), button->mapToGlobal(QPoint(0, 40)));
        ui_script::dismiss();  // the create window
        // Down then Return activates the first entry, Create backup. Its window is closed by the
        // dismiss queued above, which gives "Backup cancelled.".
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(app.texts(), QStringList({"Backup cancelled."}));
        QCOMPARE(ui_script::modals_seen().back().name, QString("BackupCreateModal"));
        // The menu must be gone once the entry has run.
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // ---- create window ----------------------------------------------------

    void items_without_duplicates_four_names_and_the_rest_counted() {
        // Four files and one folder. With the drop below, five distinct items are added, one more
        // than the label lists by name.
        const fs::path a = file("a.txt"), b = file("b.txt"), c = file("c.txt"), d = file("d.txt");
        fs::create_directory(work_->path() / "photos");
        BackupCreateModal m(nullptr);
        m.open();
        const QString none =
            QString::fromUtf8("  No items selected \u2014 click + ADD FILES / + ADD FOLDER");
        // DND is a build flag; when drag and drop is on, the empty hint gains a second line.
        QCOMPARE(m.item_label()->text(), DND ? none + "\n  or drag & drop here" : none);
        QCOMPARE(m.name_entry()->text(), "backup_" + QDate::currentDate().toString("yyyyMMdd"));
        QTRY_COMPARE(QApplication::focusWidget(), m.password_entry());

        // The first pick holds a twice and b, and the second holds b again and c. Duplicates are
        // dropped both within a pick and across picks, which leaves a, b and c, 3 items.
        ui_script::answer_chooser({test::qs(a), test::qs(b), test::qs(a)});
        m._add_files();
        ui_script::answer_chooser({test::qs(b), test::qs(c)});
        m._add_files();
        QCOMPARE(m.items().size(), 3);
        ui_script::answer_chooser({test::qs(work_->path() / "photos")});
        // A folder is listed with a trailing slash.
        m._add_folder();
        QCOMPARE(m.item_label()->text(), QString::fromUtf8("  \u00B7 a.txt\n  \u00B7 b.txt\n"
                                                           "  \u00B7 c.txt\n  \u00B7 photos/"));
        // c is already present, so only d is added (4 + 1 = 5 items). The label shows four names
        // and counts the remaining 5 − 4 = 1.
        m._on_backup_drop({test::qs(d), test::qs(c)});
        QCOMPARE(m.items().size(), 5);
        QCOMPARE(m.item_label()->text(),
                 QString::fromUtf8("  \u00B7 a.txt\n  \u00B7 b.txt\n  \u00B7 c.txt\n  \u00B7 "
                                   "photos/\n  \u2026 and 1 more"));
        // Choosers are recorded in the order opened: 0 and 1 are the file pickers and 2 is the
        // folder picker.
        const auto& choosers = ui_script::choosers_seen();
        QCOMPARE(choosers[0].title, QString("Select files to include in backup"));
        QCOMPARE(choosers[0].kind, QString("open_files"));
        QCOMPARE(choosers[2].title, QString("Select folder to include in backup"));
        // After the choosers and the drop, the password entry has the focus again.
        m.name_entry()->setFocus();
        // Strict mode cancels this chooser at once. Focus must return to the password entry even
        // after a cancelled pick.
        m._add_files();  // strict: the chooser is cancelled at once
        QTRY_COMPARE(QApplication::focusWidget(), m.password_entry());
        m.close_without_value();
    }

    void create_checks_in_order() {
        BackupCreateModal m(nullptr);
        m.open();
        // A failed QVERIFY inside the lambda returns only from the lambda; the failure is still
        // recorded for this test.
        auto submit_gives = [&](const QString& text) {
            m._submit();
            QVERIFY(!m.is_closed());
            QCOMPARE(m.error_line()->text(), text);
        };
        // A name of only blanks counts as empty, but the file check comes first, so the first
        // error is about files.
        m.name_entry()->setText("   ");
        submit_gives("Add at least one file.");
        m._add_paths({test::qs(file("x.txt"))});
        submit_gives("Backup name cannot be empty.");
        m.name_entry()->setText("  Tax  ");
        submit_gives("Backup password cannot be empty.");
        m.password_entry()->setText("pw");
        submit_gives("Passwords do not match.");
        m.confirm_entry()->setText("pw");
        m._submit();
        QVERIFY(m.is_closed());
        // The surrounding blanks of "  Tax  " are trimmed in the result.
        QCOMPARE(m.result->name, QString("Tax"));
        // Files are kept as full paths, not file names.
        QCOMPARE(m.result->files, QStringList({test::qs(work_->path() / "x.txt")}));
        QCOMPARE(m.result->password.view(), std::string_view("pw"));
    }

    void create_flow_runs_behind_a_progress_window() {
        const fs::path a = file("a.txt", "alpha");
        FakeServices app;
        BackupFlows flows(app);
        ui_script::dismiss();
        // The dismiss makes the first run end with a cancel, logged at Warning level.
        flows.backup_create();
        QCOMPARE(app.texts(), QStringList({"Backup cancelled."}));
        QCOMPARE(app.lines.back().level, LogLevel::Warning);

        answer([&](KalModalBase& m) {
            auto& w = static_cast<BackupCreateModal&>(m);
            w._add_paths({test::qs(a)});
            w.name_entry()->setText("Papers");
            type_secret(m, "pw_entry", "pw");
            type_secret(m, "confirm_entry", "pw");
            click(m, "btn_create_backup");
        });
        flows.backup_create();
        // backup_create returns while the backup is still running, with exactly one progress
        // window shown.
        QCOMPARE(open_progress_windows(app), 1);
        QTRY_COMPARE_WITH_TIMEOUT(app.toasts.size(), std::size_t(1), kSlow);
        QCOMPARE(app.toasts[0].text, QString::fromUtf8("\u2713  Backup \"Papers\" created"));
        QCOMPARE(app.toasts[0].kind, AlertKind::Success);
        // The progress window is hidden by the time the success toast appears.
        QCOMPARE(open_progress_windows(app), 0);
        // mid(1) skips the "Backup cancelled." line from the first run.
        QCOMPARE(app.texts().mid(1),
                 QStringList({QString::fromUtf8("Creating backup \"Papers\" (1 item(s))\u2026"),
                              QString::fromUtf8("Backup \u00ABPapers\u00BB created \u2014 1 "
                                                "file(s).")}));
        QCOMPARE(app.lines.back().level, LogLevel::Success);
        // Only the second run created a backup.
        QCOMPARE(_load_backup_index().size(), std::size_t(1));
    }

    // ---- restore ------------------------------------------------------------

    void restore_checks_and_wrong_password_before_any_progress_window() {
        const fs::path a = file("a.txt", "alpha");
        make_backup({a}, "One", "right");
        // The file changes after the backup, so reading "alpha" back later proves the restore
        // actually wrote it.
        write_text(a, "changed since");
        FakeServices app;
        BackupFlows flows(app);
        bool checked_off_thread = false;
        answer([&](KalModalBase& m) {
            auto& w = static_cast<BackupRestoreModal&>(m);
            click(m, "btn_restore");
            QCOMPARE(error_of(m), QString("Select a backup from the list."));
            // With no row selected the first error concerns the selection; with a row selected it
            // concerns the missing password.
            w.select(0);
            click(m, "btn_restore");
            QCOMPARE(error_of(m), QString("Enter the backup password."));
            type_secret(m, "pw_entry", "wrong");
            click(m, "btn_restore");
            // The check runs on a worker; the window is still there and paints.
            checked_off_thread = w.checking();
            QTRY_VERIFY_WITH_TIMEOUT(!w.checking(), kSlow);
            QCOMPARE(error_of(m), QString("Wrong password."));
            QVERIFY(!m.is_closed());
            // A wrong password is reported inside the window and no progress window is opened.
            QCOMPARE(open_progress_windows(app), 0);
            type_secret(m, "pw_entry", "right");
            click(m, "btn_restore");
            QTRY_VERIFY_WITH_TIMEOUT(m.is_closed(), kSlow);
        });
        // An empty answer cancels the folder chooser. As its title says, the files then go back to
        // the paths recorded in the backup.
        ui_script::answer_chooser({});  // no folder: back to the recorded paths
        flows.backup_restore();
        QVERIFY(checked_off_thread);
        QTRY_COMPARE_WITH_TIMEOUT(app.toasts.size(), std::size_t(1), kSlow);
        QCOMPARE(app.toasts[0].text, QString::fromUtf8("\u2713  1 file(s) restored"));
        QCOMPARE(read_text(a), std::string("alpha"));
        QCOMPARE(ui_script::choosers_seen().back().title,
                 QString("Restore to folder (Cancel = restore to original paths)"));
        // The log holds a start line, a count line, then one arrow line per restored file, giving
        // the canonical path.
        QCOMPARE(app.texts(),
                 QStringList({QString::fromUtf8("Restoring backup\u2026"), "1 file(s) restored.",
                              QString::fromUtf8("  \u2192 ") + test::qs(fs::canonical(a))}));
    }

    void restore_cancelled_and_old_style_entries_checked_at_once() {
        const fs::path a = file("a.txt", "alpha");
        make_backup({a}, "Old", "pw");
        make_old_style("pw");
        FakeServices app;
        BackupFlows flows(app);
        // The dismiss closes the restore window, which is logged as a cancel.
        ui_script::dismiss();
        flows.backup_restore();
        QCOMPARE(app.texts(), QStringList({"Restore cancelled."}));

        BackupRestoreModal m(app);
        m.open();
        m.select(0);
        m.password_entry()->setText("nope");
        m._submit();
        // An old-style entry is checked on the spot. checking() is already false after _submit,
        // and a wrong password shows its error at once.
        QVERIFY(!m.checking());
        QCOMPARE(m.error_line()->text(), QString("Wrong password."));
        m.password_entry()->setText("pw");
        m._submit();
        // The right password closes the window within the same _submit call.
        QVERIFY(m.is_closed());
        QCOMPARE(m.result->id, _load_backup_index()[0].id);
        const RestoreResult r =
            restore_backup(m.result->id, m.result->password.str(), work_->path().string() + "/o");
        QVERIFY(r.ok);
    }

    void a_check_that_ends_after_the_window_closed_is_dropped() {
        make_backup({file("a.txt")}, "One", "right");
        FakeServices app;
        std::optional<BackupRestoreRequest> result;
        {
            // The window lives in this block so it is destroyed after its result has been copied
            // out.
            BackupRestoreModal m(app);
            m.open();
            m.select(0);
            m.password_entry()->setText("right");
            m._submit();
            QVERIFY(m.checking());
            // The window closes while a correct-password check is still running on a worker.
            m.close_without_value();
            wait_for_workers();
            // wait_for_workers ends the check, and the short wait lets any queued completion be
            // delivered. The result must stay empty, because a late answer is not applied to a
            // closed window.
            QTest::qWait(20);
            result = m.result;
        }
        QCOMPARE(result.has_value(), false);
    }

    void a_restore_of_six_files_logs_five_paths_into_the_chosen_folder() {
        std::vector<fs::path> files;
        for (int i = 0; i < 6; ++i) files.push_back(file("f" + std::to_string(i) + ".txt"));
        make_backup(files, "Six", "pw");
        // All entries share an unsalted hash, so the window's check is immediate and no key
        // derivation slows the answer.
        make_old_style("pw");  // the window's check costs nothing here
        const fs::path out = work_->path() / "out";
        fs::create_directory(out);
        FakeServices app;
        BackupFlows flows(app);
        answer([&](KalModalBase& m) {
            static_cast<BackupRestoreModal&>(m).select(0);
            type_secret(m, "pw_entry", "pw");
            click(m, "btn_restore");
        });
        ui_script::answer_chooser({test::qs(out)});
        flows.backup_restore();
        QTRY_COMPARE_WITH_TIMEOUT(app.toasts.size(), std::size_t(1), kSlow);
        QCOMPARE(app.toasts[0].text, QString::fromUtf8("\u2713  6 file(s) restored"));
        const QStringList lines = app.texts();
        // A start line and a count line, then only five arrow lines for the six restored files.
        QCOMPARE(lines.size(), 1 + 1 + 5);
        QCOMPARE(lines[1], QString("6 file(s) restored."));
        // Arrow lines give the chosen folder joined with the file name, not the original path, and
        // are logged at Dim level.
        QCOMPARE(lines[2], QString::fromUtf8("  \u2192 ") + test::qs(out / "f0.txt"));
        QCOMPARE(app.lines[2].level, LogLevel::Dim);
    }

    void a_failed_restore_shows_its_alert() {
        const fs::path a = file("a.txt");
        const std::string id = make_backup({a}, "One", "pw");
        // The index now accepts "other", but the data was sealed with "pw". The window's check
        // therefore passes and the restore itself fails.
        make_old_style("other");  // the index check passes; the blob refuses
        FakeServices app;
        BackupFlows flows(app);
        answer([&](KalModalBase& m) {
            static_cast<BackupRestoreModal&>(m).select(0);
            type_secret(m, "pw_entry", "other");
            click(m, "btn_restore");
        });
        ui_script::answer_chooser({});
        // Queued for the error alert, which is the second window of this flow.
        ui_script::click("btn_ok");
        flows.backup_restore();
        // The alert opens only after the worker fails, hence the long poll.
        QTRY_VERIFY_WITH_TIMEOUT(ui_script::modals_seen().size() == 2, kSlow);
        QCOMPARE(ui_script::modals_seen()[1].title, QString("Restore Failed"));
        QCOMPARE(ui_script::modals_seen()[1].message, QString("Wrong backup password."));
        // The same message is logged at Error level, and no success toast is shown.
        QCOMPARE(app.lines[1].text, QString("Wrong backup password."));
        QCOMPARE(app.lines[1].level, LogLevel::Error);
        QVERIFY(app.toasts.empty());
        (void)id;
    }

    // ---- manage -------------------------------------------------------------

    void delete_with_a_wrong_password_never_asks_to_confirm() {
        // The answers are consumed in order: the manage window first, then the delete-password
        // window, then the error alert through the queued btn_ok.
        make_backup({file("a.txt")}, "Keep me", "pw");
        answer([&](KalModalBase& m) {
            click(m, "btn_delete");
            // By the time click returns, the password window and the error alert have both run.
            // The entry must still be listed.
            QCOMPARE(visible_children<QLabel>(m, "backup_name").size(), 1);  // still listed
            m.close_without_value();
        });
        answer([&](KalModalBase& m) {
            // An empty password keeps the window open with an error. "wrong" is accepted by the
            // window and then refused, which opens the Wrong Password alert.
            type_secret(m, "pw_entry", "");
            click(m, "btn_confirm");
            QCOMPARE(error_of(m), QString("Password cannot be empty."));
            type_secret(m, "pw_entry", "wrong");
            click(m, "btn_confirm");
        });
        ui_script::click("btn_ok");
        BackupManageModal m(nullptr);
        // show() returns only after the queued answers have run, as the checks right after it rely
        // on.
        m.show();
        const auto& seen = ui_script::modals_seen();
        QCOMPARE(seen.size(), std::size_t(3));
        QCOMPARE(seen[1].name, QString("BackupDeletePasswordModal"));
        QCOMPARE(seen[1].title, QString("Confirm Deletion"));
        QCOMPARE(seen[2].title, QString("Wrong Password"));
        QCOMPARE(seen[2].kind, QString("error"));
        QCOMPARE(seen[2].message, QString("Incorrect backup password.\nDeletion aborted."));
        QCOMPARE(_load_backup_index().size(), std::size_t(1));
    }

    void delete_old_and_new_style_backups() {
        // make_old_style runs before the second backup exists, so only "Old one" gets the unsalted
        // hash.
        make_backup({file("a.txt")}, "Old one", "old");
        make_old_style("old");
        make_backup({file("b.txt")}, "New one", "new");
        QStringList names_after;
        answer([&](KalModalBase& m) {
            QCOMPARE(visible_children<QPushButton>(m, "btn_delete").size(), 2);
            // Each click opens, in turn, the password window, a confirm window and a success
            // alert. One row has gone by the time the click returns.
            visible_children<QPushButton>(m, "btn_delete")[0]->click();
            QCOMPARE(visible_children<QPushButton>(m, "btn_delete").size(), 1);
            visible_children<QPushButton>(m, "btn_delete")[0]->click();
            for (QLabel* l : visible_children<QLabel>(m, "backup_name")) names_after << l->text();
            m.close_without_value();
        });
        // Each deletion consumes one password answer, one confirm click and one alert click,
        // queued in that order. The first loop round serves the first row clicked.
        for (const char* pw : {"old", "new"}) {
            answer([pw](KalModalBase& m) {
                type_secret(m, "pw_entry", pw);
                click(m, "btn_confirm");
            });
            ui_script::click("btn_confirm");  // "Delete backup "…"?"
            ui_script::click("btn_ok");       // "Delete"
        }
        BackupManageModal m(nullptr);
        m.show();
        const auto& seen = ui_script::modals_seen();
        // Index 0 is the manage window and 1 the password window, so 2 is the confirm and 3 the
        // success alert for the first deletion.
        QCOMPARE(seen[2].name, QString("ConfirmModal"));
        QCOMPARE(seen[3].title, QString("Delete"));
        QCOMPARE(seen[3].kind, QString("success"));
        QCOMPARE(seen[3].message, QString("Backup deleted."));
        QVERIFY(_load_backup_index().empty());
        QVERIFY(names_after.isEmpty());
        // The test expects no window to remain once show() has returned.
        QCOMPARE(m.window(), nullptr);
    }

    void rename_to_blanks_does_nothing_and_a_name_renames() {
        make_backup({file("a.txt")}, "Before", "pw");
        QString shown;
        answer([&](KalModalBase& m) {
            // The first rename gets the blank answer, and the second gets "  After " submitted
            // with Return.
            click(m, "btn_rename");
            click(m, "btn_rename");
            // value(0) reads the single row after the list was rebuilt under the new name.
            shown = visible_children<QLabel>(m, "backup_name").value(0)->text();
            m.close_without_value();
        });
        answer([](KalModalBase& m) {
            auto& w = static_cast<SimpleInputModal&>(m);
            QCOMPARE(w.entry()->text(), QString("Before"));
            // The entry opens holding the current name, fully selected, so typing replaces it.
            QCOMPARE(w.entry()->selectedText(), QString("Before"));
            w.entry()->setText("   ");
            click(m, "btn_ok");
        });
        answer([](KalModalBase& m) {
            static_cast<SimpleInputModal&>(m).entry()->setText("  After ");
            QTest::keyClick(static_cast<SimpleInputModal&>(m).entry(), Qt::Key_Return);
        });
        // Closes the "Rename" alert that follows the second, real rename.
        ui_script::click("btn_ok");
        BackupManageModal m(nullptr);
        m.show();
        const auto& seen = ui_script::modals_seen();
        // The windows seen are manage, the first input, the second input and the alert. The blank
        // answer opened no alert.
        QCOMPARE(seen.size(), std::size_t(4));  // nothing at all after the blanks
        QCOMPARE(seen[1].title, QString("Rename Backup"));
        QCOMPARE(seen[3].title, QString("Rename"));
        QCOMPARE(seen[3].message, QString::fromUtf8("Renamed to \u00ABAfter\u00BB."));
        QCOMPARE(shown, QString("After"));
        QCOMPARE(_load_backup_index()[0].name, std::string("After"));
    }

    void password_change_checks() {
        const std::string id = make_backup({file("a.txt", "alpha")}, "P", "old");
        ChangePwModal m(nullptr, id);
        m.open();
        auto set = [](SecretEntry* e, const char* t) { e->setText(t); };
        // Empty fields give "All fields required.". With only the current password set, the error
        // is the same.
        m._submit();
        QCOMPARE(m.error_line()->text(), QString("All fields required."));
        set(m.current_entry(), "old");
        m._submit();
        QCOMPARE(m.error_line()->text(), QString("All fields required."));
        set(m.new_entry(), "new");
        m._submit();
        // With current and new set but confirm empty, the error turns into a mismatch. The
        // required check therefore covers only the first two fields.
        QCOMPARE(m.error_line()->text(), QString("New passwords do not match."));
        set(m.confirm_entry(), "new");
        set(m.current_entry(), "wrong");
        m._submit();
        // A wrong current password is caught only after the fields agree, and the window stays
        // open.
        QCOMPARE(m.error_line()->text(), QString("Wrong current password."));
        QVERIFY(!m.is_closed());
        QVERIFY(m.window()->findChild<QPushButton*>("current_eye")->isHidden());  // no eyes here
        set(m.current_entry(), "old");
        // Queued for the Done alert that success opens.
        ui_script::click("btn_ok");
        m._submit();
        QVERIFY(m.is_closed());
        QCOMPARE(m.result, std::optional<bool>(true));
        QCOMPARE(ui_script::modals_seen().back().title, QString("Done"));
        QCOMPARE(ui_script::modals_seen().back().message,
                 QString("Password changed successfully."));
        // The entry must now accept "new"; backup_password_refused returns false for it.
        QVERIFY(!backup_password_refused(_load_backup_index()[0], "new"));
    }

    void eye_toggles_the_mask() {
        BackupDeletePasswordModal m(nullptr, "Tax");
        m.open();
        // The label puts two spaces before the quoted name.
        QCOMPARE(child<QLabel>(m, "delete_target")->text(),
                 QString("Enter the password for  \"Tax\""));
        SecretEntry* e = m.password_entry();
        QVERIFY(!e->shown());
        m.eye()->click();
        QVERIFY(e->shown());
        m.eye()->click();
        QVERIFY(!e->shown());
        e->setText("typed");
        // Return in the entry submits it, with the typed text as the result.
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(m.is_closed());
        QCOMPARE(m.result->view(), std::string_view("typed"));
    }

    void empty_lists() {
        FakeServices app;
        BackupRestoreModal r(app);
        r.open();
        // The restore window's empty text adds a hint on how to create a backup; the manage window
        // shows only the first line.
        QCOMPARE(child<QLabel>(r, "backups_empty")->text(),
                 QString::fromUtf8("  No backups found.\n  Create one with  BACKUP \u25BE \u2192 "
                                   "Back up your data."));
        r.close_without_value();
        BackupManageModal m(nullptr);
        m.open();
        QCOMPARE(child<QLabel>(m, "backups_empty")->text(), QString("  No backups found."));
        m.close_without_value();
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
KALDREN_GUI_TEST_MAIN(ManageBackupsTest)
#include "test_manage_backups.moc"
