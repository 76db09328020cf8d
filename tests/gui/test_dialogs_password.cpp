// The dialogs that take passwords: the order of their checks and messages,
// Enter, ✕, the eye buttons, the focus, the keyboard, the wiping of the
// entries, and what each one looks like.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <functional>
#include <memory>

#include "dialog_test_util.h"
#include "gui/dialogs/duress_dialog.h"
#include "gui/dialogs/password_dialog.h"
#include "gui/dialogs/reset_password_create_dialog.h"
#include "gui/dialogs/reset_password_verify_dialog.h"
#include "gui/dialogs/secret_entry.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_script.h"
#include "gui_test_env.h"

using namespace kaldren;

namespace {

// Copies the secret's view into a std::string so that QCOMPARE can set it against a
// std::optional<std::string> built from the typed text. The overload is picked by the type of the
// dialog's result inside probe_of.
std::string password_of(const SecretString& s) {
    return std::string(s.view());
}
// For a DuressChoice result, only its duress_password is compared, so a duress dialog is checked
// the same way as the plain ones.
std::string password_of(const DuressChoice& c) {
    return std::string(c.duress_password.view());
}

// One open password dialog of any kind, seen through what all of them share.
struct Probe {
    // Owns the dialog. The lambdas in submit and password hold a raw pointer to that same object,
    // so they may only be called while this member still holds it.
    std::unique_ptr<KalModalBase> modal;
    // Calls the dialog's _submit directly, which runs its checks as a click or Enter would.
    std::function<void()> submit;
    std::function<std::optional<std::string>()> password;  // of the result

    // The tests below search this window for children by object name, so the names used there must
    // match the ones the dialogs set.
    QWidget* window() const { return modal->window(); }
    // Gives nullptr when the dialog has no entry of that name; fill relies on that for the forms
    // that have a single entry.
    SecretEntry* entry(const char* name) const { return window()->findChild<SecretEntry*>(name); }
    QString error() const { return window()->findChild<QLabel*>("error_line")->text(); }
};

// D is constructed with a null parent followed by the given arguments, which are taken by value,
// so each row's literals are passed as they stand.
template <class D, class... Args>
Probe probe_of(Args... args) {
    auto d = std::make_unique<D>(nullptr, args...);
    // The raw pointer is taken before the unique_ptr is moved into the Probe. Moving the
    // unique_ptr does not move the object, so the lambdas keep pointing at the live dialog.
    D* raw = d.get();
    Probe p;
    p.submit = [raw] { raw->_submit(); };
    p.password = [raw]() -> std::optional<std::string> {
        // An empty result (no submit yet, a failed check, or a close) maps to nullopt, which is
        // what the failing rows and the cancel tests expect.
        if (!raw->result) return std::nullopt;
        return password_of(*raw->result);
    };
    p.modal = std::move(d);
    return p;
}

// The dialogs by the names the tables use; opened, the duress box checked.
Probe open_probe(const QString& kind) {
    // Only the five kinds listed below are handled; the tables use no others.
    Probe p;
    if (kind == "password")
        p = probe_of<PasswordDialog>(false, OpMode::Decrypt);
    else if (kind == "password_confirm")
        p = probe_of<PasswordDialog>(true, OpMode::Encrypt);
    else if (kind == "reset_create")
        p = probe_of<ResetPasswordCreateDialog>();
    else if (kind == "reset_verify")
        p = probe_of<ResetPasswordVerifyDialog>(QString());
    else if (kind == "duress")
        p = probe_of<DuressDialog>();
    // The dialog is opened before any entry is filled or any key is sent, so each test works on a
    // shown window.
    p.modal->open();
    // For the duress kind the checkbox is ticked after opening, so the rows for that kind run with
    // it checked.
    if (kind == "duress") p.window()->findChild<QCheckBox*>("duress_check")->setChecked(true);
    return p;
}

// For forms without a confirmation entry, `confirm` is simply dropped. Rows for those kinds
// therefore leave it empty.
void fill(const Probe& p, const QString& pw, const QString& confirm) {
    p.entry("pw_entry")->setText(pw);
    if (SecretEntry* c = p.entry("confirm_entry")) c->setText(confirm);
}

// The empty-password message shared by the plain, confirm and reset-create forms; the verify and
// duress dialogs have their own wording.
const QString kEmpty = "Password cannot be empty.";

}  // namespace

class PasswordDialogsTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;

  private slots:
    // Runs once before all test functions.
    void initTestCase() { test::quiet_offscreen_warnings(); }
    // QtTest calls init before each test function, including each data row, so ui_script::reset
    // runs before every case.
    void init() { ui_script::reset(); }

    // Each row names a dialog kind, the two entries' text and the one message expected after a
    // single submit. The rows pin the order of the checks: "abc"/"abd" gives the mismatch message
    // and not the length one, so matching is checked before length in reset_create and duress.
    void submit_checks_in_order_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");  // empty: closes with the password
        const QString mismatch = "Passwords do not match.";
        const QString reset_short = "Reset password must be at least 4 characters.";
        const QString duress_short = "Duress password must be at least 4 characters.";
        // Three emoji are six UTF-16 units but three code points. The "create emoji short" row
        // shows the four-character minimum counts code points: a count of QChar units would pass
        // it.
        const QString emoji3 = QString::fromUtf8("\U0001F600\U0001F600\U0001F600");
        const QString emoji4 = emoji3 + QString::fromUtf8("\U0001F600");
        QTest::newRow("pw empty") << "password"
                                  << ""
                                  << "" << kEmpty;
        QTest::newRow("pw one char") << "password"
                                     << "x"
                                     << ""
                                     << "";
        // A lone space is accepted as it is: the plain dialog neither trims nor sets a minimum
        // length.
        QTest::newRow("pw blank kept") << "password"
                                       << " "
                                       << ""
                                       << "";
        QTest::newRow("pwc empty first") << "password_confirm"
                                         << ""
                                         << "x" << kEmpty;
        // "Ab" against "ab" shows the comparison is case-sensitive. The confirm form's mismatch
        // message, with its dash, differs from the reset and duress one.
        QTest::newRow("pwc mismatch")
            << "password_confirm"
            << "Ab"
            << "ab" << QString::fromUtf8("Passwords do not match \u2014 try again.");
        QTest::newRow("pwc match") << "password_confirm"
                                   << "x"
                                   << "x"
                                   << "";
        QTest::newRow("create empty") << "reset_create"
                                      << ""
                                      << "abcd" << kEmpty;
        QTest::newRow("create mismatch before short") << "reset_create"
                                                      << "abc"
                                                      << "abd" << mismatch;
        QTest::newRow("create short") << "reset_create"
                                      << "abc"
                                      << "abc" << reset_short;
        // "abcd " against "abcd" is a mismatch, so the trailing space is kept and not trimmed
        // before comparing.
        QTest::newRow("create no trim") << "reset_create"
                                        << "abcd "
                                        << "abcd" << mismatch;
        QTest::newRow("create emoji short") << "reset_create" << emoji3 << emoji3 << reset_short;
        QTest::newRow("create emoji ok") << "reset_create" << emoji4 << emoji4 << "";
        QTest::newRow("create ok") << "reset_create"
                                   << "abcd"
                                   << "abcd"
                                   << "";
        QTest::newRow("verify empty") << "reset_verify"
                                      << ""
                                      << ""
                                      << "Enter the reset password.";
        QTest::newRow("verify any") << "reset_verify"
                                    << "x"
                                    << ""
                                    << "";
        QTest::newRow("duress empty") << "duress"
                                      << ""
                                      << ""
                                      << "Duress password cannot be empty.";
        QTest::newRow("duress mismatch before short") << "duress"
                                                      << "abc"
                                                      << "ab" << mismatch;
        QTest::newRow("duress short") << "duress"
                                      << "abc"
                                      << "abc" << duress_short;
        QTest::newRow("duress ok") << "duress"
                                   << "abcd"
                                   << "abcd"
                                   << "";
    }
    // A row with an empty message must close with exactly the typed text as its result. Any other
    // row must stay open, show that message and hold no result. The dialog is then submitted again
    // with empty entries to see the message change.
    void submit_checks_in_order() {
        QFETCH(QString, kind);
        QFETCH(QString, pw);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        Probe p = open_probe(kind);
        fill(p, pw, confirm);
        p.submit();
        if (message.isEmpty()) {
            QVERIFY(p.modal->is_closed());
            // The expected value is pw.toStdString(), that is, the UTF-8 bytes of the typed text,
            // which the emoji rows also check.
            QCOMPARE(p.password(), std::optional<std::string>(pw.toStdString()));
            return;
        }
        QVERIFY(!p.modal->is_closed());
        QCOMPARE(p.error(), message);
        QCOMPARE(p.password(), std::nullopt);
        // A later failing check replaces the message; it stays until then.
        fill(p, "", "");
        // Every kind rejects an empty password first, so this second submit must replace the
        // earlier message with that kind's empty-password wording.
        p.submit();
        QCOMPARE(p.error(), kind == "reset_verify" ? QString("Enter the reset password.")
                            : kind == "duress"     ? QString("Duress password cannot be empty.")
                                                   : kEmpty);
        // Closed without a value so that no modal stays open into the next row.
        p.modal->close_without_value();
    }

    // Enter: which entry submits, which moves on, which does nothing.
    void enter_rules_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("effect");  // "submit", "next", "nothing"
        QTest::newRow("password") << "password"
                                  << "pw_entry"
                                  << "submit";
        QTest::newRow("confirm form, password") << "password_confirm"
                                                << "pw_entry"
                                                << "submit";
        QTest::newRow("confirm form, confirm") << "password_confirm"
                                               << "confirm_entry"
                                               << "submit";
        QTest::newRow("create, first") << "reset_create"
                                       << "pw_entry"
                                       << "next";
        QTest::newRow("create, confirm") << "reset_create"
                                         << "confirm_entry"
                                         << "submit";
        QTest::newRow("verify") << "reset_verify"
                                << "pw_entry"
                                << "submit";
        QTest::newRow("duress, password") << "duress"
                                          << "pw_entry"
                                          << "nothing";
        QTest::newRow("duress, confirm") << "duress"
                                         << "confirm_entry"
                                         << "nothing";
    }
    // Return and keypad Enter are both tried. Each key gets a fresh dialog, because a submit
    // closes the one before.
    void enter_rules() {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QFETCH(QString, effect);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            Probe p = open_probe(kind);
            // Waits until the window is active, so that setFocus and the key event reach the entry
            // inside the dialog.
            QVERIFY(QTest::qWaitForWindowActive(p.window()));
            fill(p, "abcd", "abcd");
            // The column holds a QString but findChild here takes a char*, hence the Latin-1
            // conversion of the object name.
            SecretEntry* e = p.entry(entry.toLatin1().constData());
            e->setFocus();
            QTest::keyClick(e, key);
            if (effect == "submit") {
                QVERIFY(p.modal->is_closed());
                QCOMPARE(p.password(), std::optional<std::string>("abcd"));
                continue;
            }
            QVERIFY(!p.modal->is_closed());
            // An empty error line after Enter shows that the key did not run a failing submit in
            // the "next" and "nothing" rows.
            QCOMPARE(p.error(), QString());
            if (effect == "next")
                QTRY_COMPARE(QApplication::focusWidget(), p.entry("confirm_entry"));
            p.modal->close_without_value();
        }
        // Enter in an empty entry shows the message and keeps the dialog open.
        if (effect == "submit" && kind != "reset_create") {
            // With both entries empty, Enter must run the checks and show a message instead of
            // closing. reset_create is skipped because Enter in its first entry only moves to the
            // confirmation entry.
            Probe p = open_probe(kind);
            QTest::keyClick(p.entry("pw_entry"), Qt::Key_Return);
            QVERIFY(!p.modal->is_closed());
            QVERIFY(!p.error().isEmpty());
            p.modal->close_without_value();
        }
    }

    // ✕ and the cancelling button both give no value and leave nothing typed.
    void close_and_cancel_give_no_value_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("button");
        for (const char* kind :
             {"password", "password_confirm", "reset_create", "reset_verify", "duress"})
            QTest::newRow((QString(kind) + " x").toLatin1()) << kind << "modal_close";
        QTest::newRow("password cancel") << "password"
                                         << "btn_cancel";
        QTest::newRow("create skip") << "reset_create"
                                     << "btn_skip_no_reset";
        QTest::newRow("verify cancel") << "reset_verify"
                                       << "btn_cancel";
        QTest::newRow("duress skip") << "duress"
                                     << "btn_skip_no_duress";
    }
    void close_and_cancel_give_no_value() {
        QFETCH(QString, kind);
        QFETCH(QString, button);
        Probe p = open_probe(kind);
        fill(p, "abcd", "abcd");
        // QPointer clears itself if an entry is deleted along with the closing window, so the loop
        // below can skip entries that are already gone.
        QList<QPointer<SecretEntry>> entries;
        for (SecretEntry* e : p.window()->findChildren<SecretEntry*>()) entries << e;
        // The click goes through the button itself, so whatever is connected to it runs, not only
        // the dialog's close method.
        p.window()->findChild<QPushButton*>(button)->click();
        QVERIFY(p.modal->is_closed());
        QCOMPARE(p.password(), std::nullopt);
        for (const auto& e : entries)
            if (e) QCOMPARE(e->text(), QString());
    }

    // Submitting hands the password over and empties every entry at once.
    void submit_wipes_the_entries_and_hands_over_utf8() {
        // The text mixes two-byte Latin letters, a space and a four-byte emoji, so the handed-over
        // bytes are checked as UTF-8 and not Latin-1.
        const QString pw = QString::fromUtf8("p\u00E4ssw\u00F6rd \U0001F511");
        for (const char* kind : {"password_confirm", "reset_create", "duress"}) {
            Probe p = open_probe(kind);
            fill(p, pw, pw);
            // Pointers are taken before the submit so the entries can still be read after the
            // dialog has closed.
            QPointer<SecretEntry> a = p.entry("pw_entry"), b = p.entry("confirm_entry");
            p.submit();
            QVERIFY(p.modal->is_closed());
            // The result must equal the UTF-8 encoding of the typed text, byte for byte.
            QCOMPARE(p.password(), std::optional<std::string>(pw.toUtf8().toStdString()));
            QVERIFY(a && b);  // the window is only deleted later
            QCOMPARE(a->text(), QString());
            QCOMPARE(b->text(), QString());
            // With no undo step left, the wiped password cannot be brought back into the entry
            // with Ctrl+Z.
            QVERIFY(!a->isUndoAvailable());
        }
        // Through show(), as the flows use it.
        ui_script::answer_modal([](KalModalBase& m) {
            // This callback stands in for the user once the modal is shown. It fills the entry and
            // submits, which ends show() with that value.
            m.window()->findChild<SecretEntry*>("pw_entry")->setText("s3cret");
            // The static_cast is only valid because the modal shown next is the PasswordDialog
            // built just below.
            static_cast<PasswordDialog&>(m)._submit();
        });
        PasswordDialog d(nullptr, false, OpMode::Decrypt);
        // show() returns the submitted secret as a std::optional, the form used outside the tests.
        const std::optional<SecretString> got = d.show();
        QVERIFY(got);
        QCOMPARE(got->view(), std::string_view("s3cret"));
    }

    // While hidden the entry shows one U+2022 bullet per character. take_secret copies without
    // clearing, and only wipe() empties the entry.
    void entry_masks_and_wipes_itself() {
        QWidget host;
        // The host widget owns the entry and deletes it when the test function returns.
        auto* e = new SecretEntry(&host, C.accent);
        QTest::keyClicks(e, "abc");
        QCOMPARE(e->displayText(), QString::fromUtf8("\u2022\u2022\u2022"));
        e->set_shown(true);
        QCOMPARE(e->displayText(), QString("abc"));
        QCOMPARE(e->take_secret().view(), std::string_view("abc"));
        QCOMPARE(e->text(), QString("abc"));  // taking leaves the entry as it is
        e->wipe();
        QCOMPARE(e->text(), QString());
        // "a😀b" is four UTF-16 units, and code_point_count counts the surrogate pair once, giving
        // 3.
        QCOMPARE(code_point_count(QString::fromUtf8("a\U0001F600b")), 3);
        QCOMPARE(code_point_count(QString(QChar(0xD83D))), 1);  // a lone surrogate is one
    }

    // The colour an eye button takes while its entry is shown: accent in the password dialog,
    // warning in the reset and duress ones.
    void eye_buttons_are_independent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("colour");
        QTest::newRow("password") << "password_confirm" << QString(C.accent);
        QTest::newRow("create") << "reset_create" << QString(C.warning);
        QTest::newRow("duress") << "duress" << QString(C.warning);
    }
    // Each eye toggles only its own entry. After b's eye and then a's eye are clicked, a is hidden
    // again and b stays shown, and a's button returns to the dim text colour.
    void eye_buttons_are_independent() {
        QFETCH(QString, kind);
        QFETCH(QString, colour);
        Probe p = open_probe(kind);
        SecretEntry* a = p.entry("pw_entry");
        SecretEntry* b = p.entry("confirm_entry");
        auto* eye_a = p.window()->findChild<QPushButton*>("pw_eye");
        auto* eye_b = p.window()->findChild<QPushButton*>("confirm_eye");
        // Both entries start hidden, with the eye glyph U+25CE drawn in the dim text colour.
        QCOMPARE(eye_a->text(), QString::fromUtf8("\u25CE"));
        QVERIFY(eye_a->styleSheet().contains(QString("color:%1;").arg(C.text_dim)));
        QVERIFY(!a->shown() && !b->shown());
        eye_a->click();
        QVERIFY(a->shown() && !b->shown());
        QVERIFY(eye_a->styleSheet().contains(QString("color:%1;").arg(colour)));
        QVERIFY(eye_b->styleSheet().contains(QString("color:%1;").arg(C.text_dim)));
        eye_b->click();
        eye_a->click();
        QVERIFY(!a->shown() && b->shown());
        QVERIFY(eye_a->styleSheet().contains(QString("color:%1;").arg(C.text_dim)));
        p.modal->close_without_value();
    }

    // The duress dialog is left out of this table, so no starting focus is asserted for it.
    void focus_starts_in_the_password_entry_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"password", "password_confirm", "reset_create", "reset_verify"})
            QTest::newRow(kind) << kind;
    }
    void focus_starts_in_the_password_entry() {
        QFETCH(QString, kind);
        Probe p = open_probe(kind);
        // Focus can arrive only after the window activates, so the comparison is retried while
        // events run.
        QTRY_COMPARE(QApplication::focusWidget(), p.entry("pw_entry"));
        p.modal->close_without_value();
    }

    void every_control_reachable_and_named_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"password", "password_confirm", "reset_create", "reset_verify", "duress"})
            QTest::newRow(kind) << kind;
    }
    void every_control_reachable_and_named() {
        QFETCH(QString, kind);
        Probe p = open_probe(kind);
        QVERIFY(QTest::qWaitForWindowActive(p.window()));
        // If the offscreen platform left focus outside the dialog, it is put in the password
        // entry, so the keyboard walk below starts inside the dialog.
        if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != p.window())
            p.entry("pw_entry")->setFocus();
        QTRY_VERIFY(QApplication::focusWidget());
        // keyboard_problems returns an empty string when it finds nothing to report; any text it
        // returns becomes the failure shown by QCOMPARE.
        QCOMPARE(test::keyboard_problems(*p.modal), QString());
        // startsWith("res") matches both reset_create and reset_verify, so both reset dialogs must
        // give the eye the name "Show reset password".
        QCOMPARE(test::accessible_name(p.window()->findChild<QPushButton*>("pw_eye")),
                 kind == "duress"         ? QString("Show duress password")
                 : kind.startsWith("res") ? QString("Show reset password")
                                          : QString("Show password"));
        p.modal->close_without_value();
    }

    // Only the confirm flag changes the height (420 with it, 280 without). Only the mode changes
    // title, heading and colour: accent for Encrypt, accent_red for Decrypt.
    void password_dialog_forms_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<OpMode>("mode");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("colour");
        QTest::newRow("encrypt confirm") << true << OpMode::Encrypt << 420 << "Encryption Password"
                                         << "ENCRYPTION PASSWORD" << QString(C.accent);
        QTest::newRow("encrypt") << false << OpMode::Encrypt << 280 << "Encryption Password"
                                 << "ENCRYPTION PASSWORD" << QString(C.accent);
        QTest::newRow("decrypt") << false << OpMode::Decrypt << 280 << "Decryption Password"
                                 << "DECRYPTION PASSWORD" << QString(C.accent_red);
        QTest::newRow("decrypt confirm") << true << OpMode::Decrypt << 420 << "Decryption Password"
                                         << "DECRYPTION PASSWORD" << QString(C.accent_red);
    }
    void password_dialog_forms() {
        QFETCH(bool, confirm);
        QFETCH(OpMode, mode);
        QFETCH(int, height);
        QFETCH(QString, title);
        QFETCH(QString, heading);
        QFETCH(QString, colour);
        PasswordDialog d(nullptr, confirm, mode);
        d.open();
        QWidget* w = d.window();
        // The window is 460 pixels wide in all four forms.
        QCOMPARE(w->size(), QSize(460, height));
        QCOMPARE(d.title(), title);
        QCOMPARE(QString(d.color()), colour);
        auto* head = w->findChild<QLabel*>("heading");
        QCOMPARE(head->text(), heading);
        QCOMPARE(test::fg(head), QColor(colour));
        QCOMPARE(head->font().pointSize(), 10);
        QVERIFY(head->font().bold());
        QCOMPARE(w->findChild<QLabel*>("pw_caption")->text(), QString("Password"));
        QCOMPARE(test::fg(w->findChild<QLabel*>("pw_caption")), QColor(C.text_mid));
        // The confirmation caption and the backup warning exist exactly when confirm is true, and
        // are absent otherwise.
        QCOMPARE(w->findChild<QLabel*>("confirm_caption") != nullptr, confirm);
        QCOMPARE(w->findChild<QWidget*>("backup_warning") != nullptr, confirm);
        if (confirm) {
            QStringList texts;
            // The labels are compared in the order findChildren returns them, so the warning's
            // four labels are checked in that order.
            for (QLabel* l : w->findChild<QWidget*>("backup_warning")->findChildren<QLabel*>())
                texts << l->text();
            QCOMPARE(texts,
                     QStringList({QString::fromUtf8("\u26A0"), "IT'S STRONGLY RECOMMENDED THAT YOU",
                                  "BACK UP YOUR DATA BEFORE ENCRYPTING",
                                  QString::fromUtf8("Use  BACKUP \u25BE  in the top menu "
                                                    "to create a backup.")}));
        }
        SecretEntry* e = w->findChild<SecretEntry*>("pw_entry");
        QCOMPARE(e->palette().color(QPalette::Text), QColor(C.text_bright));
        QCOMPARE(e->font().pointSize(), 11);
        // The style must report U+2022 as the password character, the same bullet the entry test
        // sees in displayText.
        QCOMPARE(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), 0x2022);
        auto* err = w->findChild<QLabel*>("error_line");
        QCOMPARE(err->text(), QString());
        QCOMPARE(test::fg(err), QColor(C.error));
        auto* ok = w->findChild<QPushButton*>("btn_confirm");
        auto* cancel = w->findChild<QPushButton*>("btn_cancel");
        QCOMPARE(ok->text(), QString("CONFIRM"));
        // Only the start of each style sheet is checked: the confirm button's background is the
        // form's colour, and the cancel button's is surface2 with mid text.
        QVERIFY(ok->styleSheet().startsWith(
            QString("QAbstractButton{background-color:%1;").arg(colour)));
        QVERIFY(cancel->styleSheet().startsWith(
            QString("QAbstractButton{background-color:%1;color:%2;").arg(C.surface2, C.text_mid)));
        // The layout can settle after the first show, so the gap between the buttons is polled and
        // not read at once.
        QTRY_COMPARE(cancel->x() - (ok->x() + ok->width()), 6);  // CONFIRM left of CANCEL, 6 px
        d.close_without_value();
    }

    void reset_dialogs_look() {
        ResetPasswordCreateDialog c(nullptr);
        c.open();
        // The create dialog is larger than the verify dialog (500×460 against 460×280). Its colour
        // is warning, the same colour its eye buttons take while shown.
        QCOMPARE(c.window()->size(), QSize(500, 460));
        QCOMPARE(c.title(), QString("Create Reset Password"));
        QCOMPARE(QString(c.color()), QString(C.warning));
        QCOMPARE(c.window()->findChild<QLabel*>("heading")->text(),
                 QString("CREATE RESET PASSWORD"));
        QVERIFY(c.window()->findChild<QLabel*>("info")->text().startsWith(
            "You set a decryption attempt limit.\nCreate a RESET PASSWORD"));
        QCOMPARE(c.window()->findChild<QLabel*>("pw_caption")->text(), QString("Reset Password"));
        QVERIFY(c.window()->findChild<QPushButton*>("btn_create"));
        QCOMPARE(c.window()->findChild<QPushButton*>("btn_skip_no_reset")->text(),
                 QString("SKIP (no reset)"));
        c.close_without_value();

        // The verify dialog is opened once without a status and once with one: the status label
        // exists only when the text passed in is not empty.
        for (const QString& status : {QString(), QString("Resets used: 1/3")}) {
            ResetPasswordVerifyDialog v(nullptr, status);
            v.open();
            QCOMPARE(v.window()->size(), QSize(460, 280));
            QCOMPARE(v.title(), QString("Reset Attempt Counters"));
            auto* line = v.window()->findChild<QLabel*>("status");
            QCOMPARE(line != nullptr, !status.isEmpty());
            if (line) QCOMPARE(line->text(), status);
            QCOMPARE(v.window()->findChild<QLabel*>("prompt")->text(),
                     QString("Enter the RESET PASSWORD set on this USB:"));
            // The verify dialog has a prompt label and no "pw_caption" label.
            QVERIFY(!v.window()->findChild<QLabel*>("pw_caption"));
            QVERIFY(v.window()->findChild<QPushButton*>("btn_reset"));
            v.close_without_value();
        }
    }
};

// Because this Q_OBJECT class is declared in a .cpp file, the moc output included after this line
// is needed for the test slots to be found.
KALDREN_GUI_TEST_MAIN(PasswordDialogsTest)
#include "test_dialogs_password.moc"
