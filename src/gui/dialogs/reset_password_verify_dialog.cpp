/*
 * Builds and runs the window that asks for an existing reset password. An optional status line
 * appears above the prompt. One password row, an error line and the RESET and CANCEL buttons
 * follow. _submit accepts any non-empty entry and finishes with it as a wiping holder.
 */
#include "gui/dialogs/reset_password_verify_dialog.h"

#include <QFrame>
#include <QLabel>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

ResetPasswordVerifyDialog::ResetPasswordVerifyDialog(QWidget* parent, const QString& status_msg)
    : SecretDialog<SecretString>(parent, QStringLiteral("Reset Attempt Counters"), C.warning, 460,
                                 280),
      status_msg_(status_msg) {
    dlg->setObjectName(QStringLiteral("ResetPasswordVerifyDialog"));
}

void ResetPasswordVerifyDialog::_build() {
    QFrame* sec = _section(26, 18);
    QBoxLayout* col = box(sec);
    add_heading(*this, sec, QStringLiteral("RESET ATTEMPT COUNTERS"), _color, 6);
    // With an empty message the status label and its spacing are left out entirely.
    if (!status_msg_.isEmpty()) {
        QLabel* status = _lbl(sec, status_msg_, C.text_mid, std::nullopt, QStringLiteral("w"), 410);
        status->setObjectName(QStringLiteral("status"));
        col->addWidget(status);
        col->addSpacing(6);
    }
    QLabel* ask = _lbl(sec, QStringLiteral("Enter the RESET PASSWORD set on this USB:"), C.text,
                       std::nullopt, QStringLiteral("w"), 410);
    ask->setObjectName(QStringLiteral("prompt"));
    col->addWidget(ask);
    col->addSpacing(6);

    pw_ = _pw_row(sec, QString(), QStringLiteral("pw"), QStringLiteral("reset password"));
    // With a single field, Enter submits at once.
    QObject::connect(pw_.entry, &QLineEdit::returnPressed, [this] { _submit(); });
    err_ = add_error_line(*this, sec);
    add_button_row(
        *this, sec, _color, QStringLiteral("RESET"), [this] { _submit(); },
        QStringLiteral("CANCEL"), [this] { finish(); });
    pw_.entry->setFocus();
}

void ResetPasswordVerifyDialog::_submit() {
    // Ignores a submit after closing or before _build created the row.
    if (is_closed() || !pw_.entry) return;
    // Only emptiness is checked; the text is not compared with anything.
    if (pw_.entry->text().isEmpty()) {
        err_->setText(QStringLiteral("Enter the reset password."));
        return;
    }
    finish(pw_.entry->take_secret());
}

}  // namespace kaldren
