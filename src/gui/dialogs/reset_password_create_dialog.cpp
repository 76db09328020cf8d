/*
 * Builds and runs the window that takes a new reset password on top of SecretDialog. _build lays
 * out the explanation, two password rows, an error line and the CREATE and SKIP buttons. _submit
 * checks the pair and finishes with the password as a wiping holder. Enter in the first row moves
 * focus to the confirmation row, and Enter there submits.
 */
#include "gui/dialogs/reset_password_create_dialog.h"

#include <QFrame>
#include <QLabel>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

ResetPasswordCreateDialog::ResetPasswordCreateDialog(QWidget* parent)
    : SecretDialog<SecretString>(parent, QStringLiteral("Create Reset Password"), C.warning, 500,
                                 460) {
    // The object name lets the widget be found with Qt's findChild and name lookups.
    dlg->setObjectName(QStringLiteral("ResetPasswordCreateDialog"));
}

void ResetPasswordCreateDialog::_build() {
    QFrame* sec = _section(26, 18);
    QBoxLayout* col = box(sec);
    add_heading(*this, sec, QStringLiteral("CREATE RESET PASSWORD"), _color, 6);
    QLabel* info = _lbl(sec,
                        QStringLiteral("You set a decryption attempt limit.\n"
                                       "Create a RESET PASSWORD stored on this USB to unlock "
                                       "counters later.\n\n"
                                       "\u2022 One password covers ALL files on this USB\n"
                                       "\u2022 Max 3 wrong reset attempts \u2192 reset permanently "
                                       "locked\n"
                                       "\u2022 Max 3 resets total \u2192 use CLEANUP FULL CLEAR to "
                                       "start over\n"
                                       "\u2022 Skipping means you can NEVER reset locked attempt "
                                       "counters"),
                        C.text_mid, std::nullopt, QStringLiteral("w"), 450);
    info->setObjectName(QStringLiteral("info"));
    col->addWidget(info);
    col->addSpacing(12);

    pw_ = _pw_row(sec, QStringLiteral("Reset Password"), QStringLiteral("pw"),
                  QStringLiteral("reset password"));
    confirm_row_ = _pw_row(sec, QStringLiteral("Confirm"), QStringLiteral("confirm"),
                           QStringLiteral("confirmation"));
    // The confirmation entry is the connection's context, so the connection ends when that entry
    // is destroyed.
    QObject::connect(pw_.entry, &QLineEdit::returnPressed, confirm_row_.entry,
                     [e = confirm_row_.entry] { e->setFocus(Qt::TabFocusReason); });
    QObject::connect(confirm_row_.entry, &QLineEdit::returnPressed, [this] { _submit(); });
    err_ = add_error_line(*this, sec);
    add_button_row(
        *this, sec, _color, QStringLiteral("CREATE"), [this] { _submit(); },
        QStringLiteral("SKIP (no reset)"), [this] { finish(); });
    pw_.entry->setFocus();
}

void ResetPasswordCreateDialog::_submit() {
    // Ignores a submit that arrives after the window closed or before _build created the row.
    if (is_closed() || !pw_.entry) return;
    // The three messages are given for the empty, mismatched and shorter-than-4 cases.
    const QString problem = check_pair(
        *pw_.entry, confirm_row_.entry, 4,
        {QStringLiteral("Password cannot be empty."), QStringLiteral("Passwords do not match."),
         QStringLiteral("Reset password must be at least 4 characters.")});
    if (!problem.isEmpty()) {
        // The window stays open, showing the problem, so the user can correct the entry.
        err_->setText(problem);
        return;
    }
    // The text leaves the entry only as UTF-8 in a wiping holder.
    finish(pw_.entry->take_secret());
}

}  // namespace kaldren
