// The one-click choice dialogs, the attempt-limit counter and the verify
// result: answers (0 is an answer), ✕ and cancel, clicks anywhere on a
// cipher cell, hover on the cell only, keyboard, and their looks.
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "dialog_test_util.h"
#include "gui/dialogs/algorithm_dialog.h"
#include "gui/dialogs/attempt_limit_dialog.h"
#include "gui/dialogs/choice_dialog.h"
#include "gui/dialogs/file_type_dialog.h"
#include "gui/dialogs/verify_result_modal.h"
#include "gui/theme/click_panel.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_script.h"
#include "gui_test_env.h"

using namespace kaldren;

namespace {

// Runs `steps` on the dialog once it has opened, then waits in show().
template <class D>
std::optional<typename D::Result> answer(D& d, std::function<void(QWidget*)> steps) {
    // The handler is registered before show() because show() blocks until the modal closes; the
    // steps run on the opened window during that wait, and whatever they press decides the
    // returned value.
    ui_script::answer_modal([steps](KalModalBase& m) { steps(m.window()); });
    return d.show();
}

void click(QWidget* w, const char* name) {
    // The button is looked up by object name, so a renamed widget gives null here and fails the
    // check with that name as the message.
    QAbstractButton* b = w->findChild<QAbstractButton*>(name);
    // On failure QVERIFY2 returns only from this helper, so the calling test records the failure
    // but still goes on with its next step.
    QVERIFY2(b, name);
    b->click();
}

QLabel* heading(KalModalBase& m) {
    // The heading is found by object name and is null if the dialog has no such label.
    return m.window()->findChild<QLabel*>("heading");
}

}  // namespace

class ChoiceDialogsTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;

  private slots:
    void initTestCase() { test::quiet_offscreen_warnings(); }
    void init() { ui_script::reset(); }

    void attempt_limit_counter_data() {
        QTest::addColumn<QStringList>("presses");
        // Each row presses its buttons in order, and the last press ends the dialog.
        QTest::addColumn<int>("expected");  // -1: no value
        QTest::newRow("untouched is 0, a value") << QStringList{"btn_confirm"} << 0;
        // From 0, the two minus presses leave the value at 0 and the plus raises it to 1, so the
        // value is clamped at zero rather than going negative.
        QTest::newRow("never below 0")
            << QStringList{"btn_minus", "btn_minus", "btn_plus", "btn_confirm"} << 1;
        // Three plus presses reach 3 and one minus brings it back to 2.
        QTest::newRow("up and down")
            << QStringList{"btn_plus", "btn_plus", "btn_plus", "btn_minus", "btn_confirm"} << 2;
        // Both rows raise the value first, so they show that cancel and ✕ drop a value that was
        // already set rather than only an untouched 0.
        QTest::newRow("cancel") << QStringList{"btn_plus", "btn_cancel"} << -1;
        QTest::newRow("close") << QStringList{"btn_plus", "modal_close"} << -1;
    }
    void attempt_limit_counter() {
        QFETCH(QStringList, presses);
        QFETCH(int, expected);
        AttemptLimitDialog d(nullptr);
        // This holds the label text read just before the last press, which is the number shown
        // when the dialog was confirmed.
        QString shown_before_last;
        const auto got = answer(d, [&](QWidget* w) {
            for (const QString& b : presses) {
                // The label is read before each click, so after the loop it holds what was
                // displayed before the final button.
                shown_before_last = w->findChild<QLabel*>("value")->text();
                click(w, b.toLatin1().constData());
            }
        });
        if (expected < 0) {
            QCOMPARE(got, std::nullopt);
        } else {
            QCOMPARE(got, std::optional<long long>(expected));
            // The label must agree with the returned value, so what the user saw is what the
            // dialog returned.
            QCOMPARE(shown_before_last, QString::number(expected));
        }
    }

    void attempt_limit_look() {
        AttemptLimitDialog d(nullptr);
        d.open();
        QWidget* w = d.window();
        // The window size is fixed, so a layout change that resizes it fails here.
        QCOMPARE(w->size(), QSize(360, 222));
        QCOMPARE(d.title(), QString("Attempt Limit"));
        QCOMPARE(heading(d)->text(), QString("MAX DECRYPTION ATTEMPTS"));
        auto* minus = w->findChild<QPushButton*>("btn_minus");
        auto* plus = w->findChild<QPushButton*>("btn_plus");
        // The minus button uses the Unicode minus sign U+2212 rather than an ASCII hyphen.
        QCOMPARE(minus->text(), QString::fromUtf8("\u2212"));
        QCOMPARE(plus->text(), QString("+"));
        QCOMPARE(minus->font().pointSize(), 16);
        // Only the start of the stylesheet is checked: the base rule with the surface2 background
        // and accent text, whatever hover or pressed rules follow it.
        QVERIFY(minus->styleSheet().startsWith(
            QString("QAbstractButton{background-color:%1;color:%2;").arg(C.surface2, C.accent)));
        auto* value = w->findChild<QLabel*>("value");
        QCOMPARE(value->text(), QString("0"));
        QCOMPARE(value->font().pointSize(), 20);
        QVERIFY(value->font().bold());
        QCOMPARE(test::bg(value), QColor(C.surface3));
        QCOMPARE(test::fg(value), QColor(C.text_bright));
        bool unlimited_line = false;
        // Every label is scanned because the hint line has no object name to find it by.
        for (QLabel* l : w->findChildren<QLabel*>()) unlimited_line |= l->text() == "0 = unlimited";
        QVERIFY(unlimited_line);
        // One direct increment takes the value from 0 to 1 without going through a click, and the
        // accessible name must follow it.
        d._inc();
        QCOMPARE(test::accessible_name(value), QString("Max decryption attempts: 1"));
        // The window must be active before the keyboard check and the key press, because focus
        // only lands in an active window.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(test::keyboard_problems(d), QString());
        // Space on the focused "+" presses it.
        plus->setFocus(Qt::TabFocusReason);
        // The value is 1 after the earlier increment, so one Space on the focused plus button
        // gives 2.
        QTest::keyClick(plus, Qt::Key_Space);
        QCOMPARE(d.value(), 2LL);
        // The dialog was opened without blocking, so it is closed here with no value.
        d.close_without_value();
    }

    void algorithm_cells() {
        AlgorithmDialog d(nullptr);
        d.open();
        QWidget* w = d.window();
        QCOMPARE(w->size(), QSize(560, 240));
        QCOMPARE(d.title(), QString("Encryption Algorithm"));
        QCOMPARE(heading(d)->text(), QString("SELECT ALGORITHM"));
        // The expected name, first description line and name colour for each cell, in cell order;
        // only the cascade cell uses accent_red.
        const struct {
            const char* name;
            const char* first_line;
            const char* colour;
        } rows[] = {{"AES-256-GCM", "Military-standard.", C.accent},
                    {"ChaCha20-Poly1305", "Modern stream cipher.", C.accent},
                    {"CASCADE  [paranoid]", "AES-256-GCM \u2192 ChaCha20-Poly1305.", C.accent_red}};
        for (int i = 0; i < 3; ++i) {
            auto* cell = w->findChild<ClickPanel*>(QString("cell_%1").arg(i));
            QVERIFY(cell);
            // Each option's cipher_id equals its position, which is why a click on cell i must
            // return i.
            QCOMPARE(AlgorithmDialog::_OPTIONS[i].cipher_id, i);
            auto* name = cell->findChild<QLabel*>("cell_name");
            QCOMPARE(name->text(), QString::fromUtf8(rows[i].name));
            QCOMPARE(test::fg(name), QColor(rows[i].colour));
            auto* text = cell->findChild<QLabel*>("cell_description");
            // Only the first line of each description is compared; the count of two newlines fixes
            // it at three lines.
            QCOMPARE(text->text().section('\n', 0, 0), QString::fromUtf8(rows[i].first_line));
            QCOMPARE(text->text().count('\n'), 2);
            QCOMPARE(test::bg(cell), QColor(C.surface2));
            // Each cell shows a pointing-hand cursor because the whole cell is clickable.
            QCOMPARE(cell->cursor().shape(), Qt::PointingHandCursor);
        }
        // Equal shares, 8 px apart.
        auto* c0 = w->findChild<ClickPanel*>("cell_0");
        auto* c1 = w->findChild<ClickPanel*>("cell_1");
        auto* c2 = w->findChild<ClickPanel*>("cell_2");
        // QTRY_COMPARE waits for the layout to settle, since geometry may not be final right after
        // open().
        QTRY_COMPARE(c1->x() - (c0->x() + c0->width()), 8);
        // A difference of one pixel is allowed because the available width may not divide evenly
        // into three shares.
        QVERIFY(qAbs(c0->width() - c2->width()) <= 1);
        d.close_without_value();
    }

    // A click on the cell's margin, its name or its description chooses it;
    // 0 is a choice.
    void algorithm_clicks_anywhere_on_a_cell_data() {
        QTest::addColumn<int>("cell");
        // An empty target means the panel itself, which is then clicked in its own margin.
        QTest::addColumn<QString>("target");  // "", "cell_name", "cell_description"
        // Cell 0 is included because 0 is a real choice and must not be read as no answer.
        QTest::newRow("aes margin") << 0 << "";
        QTest::newRow("aes name") << 0 << "cell_name";
        QTest::newRow("chacha description") << 1 << "cell_description";
        QTest::newRow("cascade description") << 2 << "cell_description";
        QTest::newRow("cascade margin") << 2 << "";
    }
    void algorithm_clicks_anywhere_on_a_cell() {
        QFETCH(int, cell);
        QFETCH(QString, target);
        AlgorithmDialog d(nullptr);
        d.open();
        QVERIFY(QTest::qWaitForWindowExposed(d.window()));
        auto* panel = d.window()->findChild<ClickPanel*>(QString("cell_%1").arg(cell));
        QWidget* hit = panel;
        if (!target.isEmpty()) hit = panel->findChild<QLabel*>(target);
        // The point (3, 3) is local to the widget hit: inside the panel's margin or near the
        // corner of the chosen label, so the labels must pass the click on to the panel.
        QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        // A single click both closes the dialog and sets the result; there is no separate confirm
        // step.
        QVERIFY(d.is_closed());
        QCOMPARE(d.result, std::optional<int>(cell));
    }

    void algorithm_hover_colours_the_panel_only() {
        AlgorithmDialog d(nullptr);
        d.open();
        auto* cell = d.window()->findChild<ClickPanel*>("cell_2");
        // The enter event is built and sent by hand, with local, scene and global positions, so
        // hover is tested without moving a real cursor.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), cell->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(cell, &enter);
        QCOMPARE(test::bg(cell), QColor(C.surface3));
        // The labels keep the surface2 background while the panel turns surface3, so the hover
        // colour applies to the panel only.
        for (QLabel* l : cell->findChildren<QLabel*>()) QCOMPARE(test::bg(l), QColor(C.surface2));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(cell, &leave);
        // The leave event returns the panel to its resting surface2 colour.
        QCOMPARE(test::bg(cell), QColor(C.surface2));
        d.close_without_value();
    }

    void algorithm_by_keyboard() {
        AlgorithmDialog d(nullptr);
        d.open();
        QVERIFY(QTest::qWaitForWindowActive(d.window()));
        QCOMPARE(test::keyboard_problems(d), QString());
        auto* cell = d.window()->findChild<ClickPanel*>("cell_1");
        // A screen reader announces the cipher name alone, without the description.
        QCOMPARE(test::accessible_name(cell), QString("ChaCha20-Poly1305"));
        cell->setFocus(Qt::TabFocusReason);
        // Space on the focused cell chooses it just as a click would, giving 1 for the middle
        // cell.
        QTest::keyClick(cell, Qt::Key_Space);
        QCOMPARE(d.result, std::optional<int>(1));
    }

    // ✕ and cancel give no value in every choice dialog.
    void close_and_cancel_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("button");
        // Each dialog gets one row for ✕ and one for its dismiss button.
        for (const char* dialog : {"algorithm", "file_type", "choice", "verify"}) {
            QTest::newRow((QString(dialog) + " x").toLatin1()) << dialog << "modal_close";
            QTest::newRow((QString(dialog) + " cancel").toLatin1())
                << dialog << (QString(dialog) == "verify" ? "btn_ok" : "btn_cancel");
        }
    }
    void close_and_cancel() {
        QFETCH(QString, dialog);
        QFETCH(QString, button);
        // The click is queued before the dialog exists; each dialog below is built as a temporary
        // and shown, and the queued click answers it.
        ui_script::click(button);
        bool has_value = true;
        // Only one branch runs per row, and has_value starts true so that a branch that never ran
        // could not pass the check.
        if (dialog == "algorithm") {
            has_value = AlgorithmDialog(nullptr).show().has_value();
        } else if (dialog == "file_type") {
            // Decrypt mode is chosen only because the file type dialog needs a mode; either mode
            // has ✕ and cancel.
            has_value = FileTypeDialog(nullptr, OpMode::Decrypt).show().has_value();
        } else if (dialog == "choice") {
            has_value = ChoiceDialog(nullptr).show().has_value();
        } else {
            has_value = VerifyResultModal(nullptr, true, "fine").show().has_value();
        }
        QVERIFY(!has_value);
        QVERIFY(ui_script::modals_seen().back().note.isEmpty());  // the button existed
    }

    void file_type_answers_data() {
        QTest::addColumn<OpMode>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<TargetKind>("expected");
        QTest::newRow("encrypt file") << OpMode::Encrypt << "btn_file" << TargetKind::File;
        QTest::newRow("encrypt folder") << OpMode::Encrypt << "btn_folder" << TargetKind::Folder;
        QTest::newRow("decrypt file") << OpMode::Decrypt << "btn_file" << TargetKind::File;
        QTest::newRow("decrypt folder") << OpMode::Decrypt << "btn_folder" << TargetKind::Folder;
    }
    void file_type_answers() {
        QFETCH(OpMode, mode);
        QFETCH(QString, button);
        QFETCH(TargetKind, expected);
        // The button press is queued first, so show() below returns the answer it gives.
        ui_script::click(button);
        FileTypeDialog d(nullptr, mode);
        // The answer does not depend on the mode: both modes map btn_file to File and btn_folder
        // to Folder.
        QCOMPARE(d.show(), std::optional<TargetKind>(expected));
    }

    void file_type_look_data() {
        QTest::addColumn<OpMode>("mode");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("heading_text");
        // The mode sets both the accent colour and the heading text: encrypt uses accent, decrypt
        // uses accent_red.
        QTest::newRow("encrypt") << OpMode::Encrypt << QString(C.accent)
                                 << "WHAT DO YOU WANT TO ENCRYPT?";
        QTest::newRow("decrypt") << OpMode::Decrypt << QString(C.accent_red)
                                 << "WHAT DO YOU WANT TO DECRYPT?";
    }
    void file_type_look() {
        QFETCH(OpMode, mode);
        QFETCH(QString, colour);
        QFETCH(QString, heading_text);
        FileTypeDialog d(nullptr, mode);
        d.open();
        QWidget* w = d.window();
        QCOMPARE(w->size(), QSize(400, 188));
        QCOMPARE(d.title(), QString("Select Target"));
        QCOMPARE(QString(d.color()), colour);
        QCOMPARE(heading(d)->text(), heading_text);
        // The heading is drawn in the mode colour taken from the data row.
        QCOMPARE(test::fg(heading(d)), QColor(colour));
        auto* file = w->findChild<QPushButton*>("btn_file");
        auto* folder = w->findChild<QPushButton*>("btn_folder");
        QCOMPARE(file->text(), QString::fromUtf8("  \u25A3  FILE"));
        QCOMPARE(folder->text(), QString::fromUtf8("  \u25A6  FOLDER"));
        QVERIFY(file->styleSheet().startsWith(
            QString("QAbstractButton{background-color:%1;color:%2;").arg(C.surface2, colour)));
        // On hover the colours swap: the background becomes the mode colour and the text takes the
        // window background colour.
        QVERIFY(file->styleSheet().contains(
            QString("QAbstractButton:hover{background-color:%1;color:%2;}").arg(colour, C.bg)));
        QCOMPARE(file->font().pointSize(), 11);
        QVERIFY(file->font().bold());
        // The file and folder buttons sit 6 px apart and share the width equally, with the
        // one-pixel rounding allowance.
        QTRY_COMPARE(folder->x() - (file->x() + file->width()), 6);
        QVERIFY(qAbs(file->width() - folder->width()) <= 1);
        auto* cancel = w->findChild<QPushButton*>("btn_cancel");
        QCOMPARE(cancel->text(), QString("cancel"));
        // Cancel is styled apart from the choices, with dim text on the window background and a
        // smaller font.
        QVERIFY(cancel->styleSheet().startsWith(
            QString("QAbstractButton{background-color:%1;color:%2;").arg(C.bg, C.text_dim)));
        QCOMPARE(cancel->font().pointSize(), 9);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(test::keyboard_problems(d), QString());
        d.close_without_value();
    }

    void choice_answers_and_look() {
        // Each pass queues a click and then shows a fresh dialog, so both answers are checked
        // before the look of a separate instance.
        for (const auto& [button, expected] : {std::pair{"btn_encrypt", OpMode::Encrypt},
                                               std::pair{"btn_decrypt", OpMode::Decrypt}}) {
            ui_script::click(button);
            ChoiceDialog d(nullptr);
            QCOMPARE(d.show(), std::optional<OpMode>(expected));
        }
        // A new dialog is opened without blocking so that its widgets can be inspected while it
        // stays open.
        ChoiceDialog d(nullptr);
        d.open();
        QWidget* w = d.window();
        QCOMPARE(w->size(), QSize(400, 178));
        QCOMPARE(d.title(), QString("Choose Operation"));
        QCOMPARE(heading(d)->text(), QString("CHOOSE OPERATION"));
        auto* enc = w->findChild<QPushButton*>("btn_encrypt");
        auto* dec = w->findChild<QPushButton*>("btn_decrypt");
        QCOMPARE(enc->text(), QString::fromUtf8("\U0001F510  ENCRYPT"));
        QCOMPARE(dec->text(), QString::fromUtf8("\U0001F513  DECRYPT"));
        // Encrypt inverts to accent on hover, while decrypt's base rule uses accent_red text, so
        // each operation keeps its own colour.
        QVERIFY(enc->styleSheet().contains(
            QString("QAbstractButton:hover{background-color:%1;color:%2;}").arg(C.accent, C.bg)));
        QVERIFY(
            dec->styleSheet().startsWith(QString("QAbstractButton{background-color:%1;color:%2;")
                                             .arg(C.surface2, C.accent_red)));
        // The accessible name is the plain word, without the emoji and spacing of the visible
        // text.
        QCOMPARE(test::accessible_name(enc), QString("Encrypt"));
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(test::keyboard_problems(d), QString());
        d.close_without_value();
    }

    void verify_result_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        // The result flag chooses colour, icon and title together: success with a check mark, or
        // error with a cross.
        QTest::newRow("ok") << true << QString(C.success) << QString::fromUtf8("\u2713")
                            << "File Integrity OK";
        QTest::newRow("failed") << false << QString(C.error) << QString::fromUtf8("\u2715")
                                << "Integrity Check Failed";
    }
    void verify_result() {
        QFETCH(bool, ok);
        QFETCH(QString, colour);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        // The message has newlines and an HTML tag, so the checks below show that lines are kept
        // and the tag is displayed literally.
        const QString message = "first line\nsecond line\n<b>literal</b>";
        VerifyResultModal d(nullptr, ok, message);
        d.open();
        QWidget* w = d.window();
        QCOMPARE(w->size(), QSize(500, 240));
        QCOMPARE(d.title(), QString("Verify Integrity"));
        QCOMPARE(QString(d.color()), colour);
        auto* sym = w->findChild<QLabel*>("verify_icon");
        QCOMPARE(sym->text(), icon);
        QCOMPARE(test::fg(sym), QColor(colour));
        QCOMPARE(sym->font().pointSize(), 22);
        auto* head = w->findChild<QLabel*>("verify_title");
        QCOMPARE(head->text(), title);
        QCOMPARE(test::fg(head), QColor(C.text_bright));
        auto* msg = w->findChild<QLabel*>("verify_message");
        QCOMPARE(msg->text(), message);
        // Plain-text format keeps the tag from being rendered as markup.
        QCOMPARE(msg->textFormat(), Qt::PlainText);
        QCOMPARE(test::fg(msg), QColor(C.text_mid));
        auto* btn = w->findChild<QPushButton*>("btn_ok");
        QCOMPARE(btn->text(), QString("  OK  "));
        QVERIFY(btn->styleSheet().startsWith(
            QString("QAbstractButton{background-color:%1;").arg(colour)));
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(test::keyboard_problems(d), QString());
        // OK closes the modal, yet the result stays empty even when the check passed, because the
        // modal only reports and returns no value.
        btn->click();
        QVERIFY(d.is_closed());
        QCOMPARE(d.result, std::nullopt);
    }
};

KALDREN_GUI_TEST_MAIN(ChoiceDialogsTest)
#include "test_dialogs_choice.moc"
