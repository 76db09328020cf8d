// The duress dialog: the check box that hides and keeps the fields, and the
// decoy file (read once; unreadable, too large or not a file: the previous
// decoy stays).
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "dialog_test_util.h"
#include "engine/container_format.h"
#include "gui/dialogs/decoy_file.h"
#include "gui/dialogs/duress_dialog.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_script.h"
#include "gui_test_env.h"

using namespace kaldren;

namespace {

// The widgets that a duress test reads or drives, each found by object name and null if missing.
struct Parts {
    QCheckBox* check;
    QWidget* block;
    QPushButton* confirm;
    QLabel* decoy;
    QLabel* error;
    SecretEntry* pw;
    SecretEntry* confirm_entry;
};
// The widgets are looked up again on every call, so callers can call this repeatedly and get the
// current children of the window.
Parts parts_of(DuressDialog& d) {
    QWidget* w = d.window();
    return {w->findChild<QCheckBox*>("duress_check"),   w->findChild<QWidget*>("duress_block"),
            w->findChild<QPushButton*>("btn_confirm"),  w->findChild<QLabel*>("decoy_label"),
            w->findChild<QLabel*>("error_line"),        w->findChild<SecretEntry*>("pw_entry"),
            w->findChild<SecretEntry*>("confirm_entry")};
}

void write_file(const std::filesystem::path& p, std::size_t n, char c) {
    // The stream truncates any existing file; n of 0 leaves an empty file.
    std::ofstream(p, std::ios::binary) << std::string(n, c);
}

void browse(DuressDialog& d, const QString& path) {
    // An empty path becomes an empty list of chosen files, which stands for a cancelled chooser;
    // the queued answer is then used by the browse call below.
    ui_script::answer_chooser(path.isEmpty() ? QStringList() : QStringList{path});
    d._browse_decoy();
}

}  // namespace

class DuressDialogTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;

  private slots:
    void initTestCase() { test::quiet_offscreen_warnings(); }
    void init() { ui_script::reset(); }

    void look() {
        DuressDialog d(nullptr);
        d.open();
        const Parts p = parts_of(d);
        QCOMPARE(d.window()->size(), QSize(540, 460));
        QCOMPARE(d.title(), QString("Duress Password"));
        // The dialog uses the warning colour rather than the usual accent.
        QCOMPARE(QString(d.color()), QString(C.warning));
        QCOMPARE(d.window()->findChild<QLabel*>("heading")->text(),
                 QString("DURESS / PLAUSIBLE DENIABILITY"));
        QCOMPARE(
            d.window()->findChild<QLabel*>("info")->text(),
            QString::fromUtf8("Optional \u2014 set a second 'duress' password that decrypts to an\n"
                              "innocent decoy file. Both passwords produce a valid decryption.\n"
                              "An adversary cannot determine which password is real.\n\n"
                              "Use case: lawyers, journalists, activists under coercion."));
        QCOMPARE(p.check->text(), QString("Enable duress password for this encryption"));
        QCOMPARE(test::fg(p.check), QColor(C.warning));
        QCOMPARE(p.check->font().pointSize(), 9);
        // The decoy label starts out describing an empty decoy, matching the empty data that is
        // submitted when no file is chosen.
        QCOMPARE(p.decoy->text(), QString::fromUtf8("(empty file \u2014 no content)"));
        QCOMPARE(test::bg(p.decoy), QColor(C.surface2));
        QCOMPARE(p.decoy->font().pointSize(), 8);
        QCOMPARE(d.window()->findChild<QPushButton*>("btn_browse")->text(), QString(" BROWSE "));
        QCOMPARE(d.window()->findChild<QLabel*>("pw_caption")->text(), QString("Duress Password"));
        QCOMPARE(d.window()->findChild<QPushButton*>("btn_skip_no_duress")->text(),
                 QString("SKIP (no duress)"));
        d.close_without_value();
    }

    // Unchecked: fields hidden, CONFIRM disabled. Checking shows them in
    // their place; unchecking hides them and keeps what they hold.
    void check_box_hides_and_keeps_the_fields() {
        DuressDialog d(nullptr);
        d.open();
        QVERIFY(QTest::qWaitForWindowExposed(d.window()));  // children shown by then
        const Parts p = parts_of(d);
        QVERIFY(!p.check->isChecked());
        QVERIFY(!p.block->isVisibleTo(d.window()));
        QVERIFY(!p.confirm->isEnabled());
        d._submit();  // does nothing while unchecked
        QVERIFY(!d.is_closed());

        p.check->click();
        QVERIFY(p.block->isVisibleTo(d.window()));
        QVERIFY(p.confirm->isEnabled());
        // The block must appear between the check box and the error line; QTRY waits for the
        // layout to place it.
        QTRY_VERIFY(p.check->y() < p.block->y() && p.block->y() < p.error->y());

        p.pw->setText("decoy-pw");
        p.confirm_entry->setText("decoy-pw");
        const test::TempDir dir;
        // A 10-byte file is described as "10.0 B", with one decimal even for bytes.
        write_file(dir / "notes.txt", 10, 'n');
        browse(d, test::qs(dir / "notes.txt"));
        // Unchecking hides the block and disables CONFIRM but clears nothing; the checks after
        // re-checking show the entries and the decoy survive.
        p.check->click();
        QVERIFY(!p.block->isVisibleTo(d.window()));
        QVERIFY(!p.confirm->isEnabled());
        p.check->click();
        QCOMPARE(p.pw->text(), QString("decoy-pw"));
        QCOMPARE(p.confirm_entry->text(), QString("decoy-pw"));
        QCOMPARE(p.decoy->text(), QString("notes.txt  (10.0 B)"));

        p.confirm->click();
        QVERIFY(d.is_closed());
        QCOMPARE(d.result->duress_password.view(), std::string_view("decoy-pw"));
        // The submitted decoy is the chosen file's 10 bytes, read when the file was browsed.
        QCOMPARE(*d.result->duress_data, Bytes(10, 'n'));
    }

    void disabled_confirm_cannot_be_clicked_by_script() {
        // The scripted click targets CONFIRM while the box is unchecked, so the button is disabled
        // and is not pressed.
        ui_script::click("btn_confirm");
        DuressDialog d(nullptr);
        // With the press refused, the modal ends without a value and the script notes that the
        // button was disabled.
        QCOMPARE(d.show(), std::nullopt);
        QVERIFY(ui_script::modals_seen().back().note.contains("disabled"));
    }

    void no_decoy_gives_empty_data() {
        DuressDialog d(nullptr);
        d.open();
        const Parts p = parts_of(d);
        p.check->setChecked(true);
        p.pw->setText("abcd");
        p.confirm_entry->setText("abcd");
        // No decoy was browsed, yet the result carries decoy data that is present but empty, not a
        // null pointer.
        d._submit();
        QVERIFY(d.result);
        QVERIFY(d.result->duress_data);
        QVERIFY(d.result->duress_data->empty());
    }

    // A good decoy, then files that cannot serve: each leaves it in place.
    void a_decoy_that_cannot_be_used_keeps_the_previous_one() {
        const test::TempDir dir;
        // 1536 bytes is 1.5 × 1024, so sizes are shown in 1024-based units: "1.5 KB".
        write_file(dir / "first.txt", 1536, 'a');
        DuressDialog d(nullptr);
        d.open();
        const Parts p = parts_of(d);
        p.check->setChecked(true);
        browse(d, test::qs(dir / "first.txt"));
        QCOMPARE(ui_script::choosers_seen().back().title,
                 QString("Select decoy file (shown on duress decryption)"));
        QCOMPARE(ui_script::choosers_seen().back().kind, QString("open_file"));
        const QString described = QString("first.txt  (1.5 KB)");
        QCOMPARE(p.decoy->text(), described);
        // The pointer is kept so that later checks compare identity and prove the same buffer is
        // still held.
        const std::shared_ptr<const Bytes> first = d.decoy_data();
        QCOMPARE(first->size(), std::size_t(1536));
        QCOMPARE(p.error->text(), QString());

        // Unreadable: a regular file whose first page cannot be read.
        browse(d, "/proc/self/mem");
        // The error text joins a fixed prefix with the system's description of the read error.
        QCOMPARE(p.error->text(), QString("Cannot read decoy file: Input/output error"));
        // The previous decoy is kept on a read failure: same pointer, same label.
        QCOMPARE(d.decoy_data(), first);
        QCOMPARE(p.decoy->text(), described);

        // Larger than a decoy slot can hold (sparse: nothing is written or read).
        const std::filesystem::path big = dir / "big.iso";
        write_file(big, 0, 0);
        // Extending the size makes a sparse file, so the limit is passed by one byte without
        // writing data; both sizes print as 4.0 GB at one decimal.
        std::filesystem::resize_file(big, MAX_SLOT_CONTENT + 1);
        browse(d, test::qs(big));
        QCOMPARE(p.error->text(),
                 QString("Decoy file is too large (4.0 GB): a decoy can hold at most 4.0 GB."));
        QCOMPARE(d.decoy_data(), first);

        // Not a regular file, nothing there, or cancelled: nothing changes,
        // and a FIFO does not block the window.
        p.error->clear();
        QVERIFY(::mkfifo((dir / "fifo").c_str(), 0600) == 0);
        for (const QString& path :
             {test::qs(dir / "fifo"), test::qs(dir.path()), test::qs(dir / "missing"), QString()}) {
            browse(d, path);
            QCOMPARE(p.error->text(), QString());
            QCOMPARE(d.decoy_data(), first);
            QCOMPARE(p.decoy->text(), described);
        }

        p.pw->setText("abcd");
        p.confirm_entry->setText("abcd");
        d._submit();
        QVERIFY(d.result);
        QCOMPARE(d.result->duress_data, first);  // handed over, not copied
    }

    void reader_refuses_what_exceeds_the_limit() {
        const test::TempDir dir;
        write_file(dir / "eleven", 11, 'x');
        // A file of 11 bytes against a limit of 10 is refused with its size reported and no data
        // read.
        DecoyRead r = read_decoy_file(dir / "eleven", 10);
        QCOMPARE(r.status, DecoyRead::Status::TooLarge);
        QCOMPARE(r.size, std::uint64_t(11));
        QVERIFY(!r.data);
        // A limit equal to the file size is allowed, so the bound is inclusive.
        r = read_decoy_file(dir / "eleven", 11);
        QCOMPARE(r.status, DecoyRead::Status::Read);
        QCOMPARE(*r.data, Bytes(11, 'x'));
        write_file(dir / "empty", 0, 0);
        // An empty file reads successfully, with data that is present but empty.
        r = read_decoy_file(dir / "empty", 11);
        QCOMPARE(r.status, DecoyRead::Status::Read);
        QVERIFY(r.data->empty());
    }

    void keyboard_reaches_every_control() {
        DuressDialog d(nullptr);
        d.open();
        QVERIFY(QTest::qWaitForWindowActive(d.window()));
        // Focus starts on the check box before the keyboard check in the unchecked state.
        parts_of(d).check->setFocus();
        QCOMPARE(test::keyboard_problems(d), QString());  // unchecked
        // The check runs again with the fields shown, so the hidden controls are reached once
        // visible.
        parts_of(d).check->setChecked(true);
        QCOMPARE(test::keyboard_problems(d), QString());  // with the fields
        // Space on the focused check box toggles it.
        parts_of(d).check->setFocus();
        // The box was checked just before, so one Space unchecks it.
        QTest::keyClick(parts_of(d).check, Qt::Key_Space);
        QVERIFY(!parts_of(d).check->isChecked());
        d.close_without_value();
    }
};

KALDREN_GUI_TEST_MAIN(DuressDialogTest)
#include "test_dialogs_duress.moc"
