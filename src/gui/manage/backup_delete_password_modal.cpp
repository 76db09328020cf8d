/*
 * Builds the delete-backup password prompt: a heading naming the backup, one password row with an
 * error line, and confirm and cancel buttons. Pressing Enter in the entry and clicking CONFIRM
 * both go through _submit. _submit refuses only an empty password; otherwise it finishes with the
 * secret taken from the entry.
 */
#include "gui/manage/backup_delete_password_modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

BackupDeletePasswordModal::BackupDeletePasswordModal(QWidget* parent, const QString& backup_name)
    : SecretDialog<SecretString>(parent, QStringLiteral("Confirm Deletion"), C.accent_red, 460,
                                 280),
      name_(backup_name) {
    dlg->setObjectName(QStringLiteral("BackupDeletePasswordModal"));
}

void BackupDeletePasswordModal::_build() {
    QFrame* sec = _section(24, 16);
    QBoxLayout* col = box(sec);

    auto* head = new QWidget(sec);
    auto* hl = tight_hbox(head);
    hl->addWidget(_lbl(head, QString::fromUtf8("\u2715"), C.accent_red, courier(20, true)));
    hl->addSpacing(12);
    auto* words = new QWidget(head);
    auto* wl = tight_vbox(words);
    wl->addWidget(_lbl(words, QStringLiteral("DELETE BACKUP"), C.text_bright, courier(11, true)));
    // The backup's name appears in quotes so the user sees which backup the password is for.
    QLabel* who = _lbl(words, QStringLiteral("Enter the password for  \"%1\"").arg(name_),
                       C.text_mid, courier(8));
    who->setObjectName(QStringLiteral("delete_target"));
    wl->addWidget(who);
    hl->addWidget(words, 1);
    col->addWidget(head);
    col->addSpacing(14);

    pw_ = _pw_row(sec, QString(), QStringLiteral("pw"), QStringLiteral("backup password"), 6);
    // Pressing Enter in the password entry submits, just as CONFIRM does.
    QObject::connect(pw_.entry, &QLineEdit::returnPressed, [this] { _submit(); });
    err_ = add_error_line(*this, sec);
    add_button_row(
        *this, sec, nullptr, QStringLiteral("  CONFIRM  "), [this] { _submit(); },
        QStringLiteral("  CANCEL  "), [this] { finish(); }, 8);
    pw_.entry->setFocus();
}

void BackupDeletePasswordModal::_submit() {
    if (is_closed()) return;
    // The plain text is read only to test for emptiness, before the secret is taken.
    if (pw_.entry->text().isEmpty()) {
        err_->setText(QStringLiteral("Password cannot be empty."));
        return;
    }
    // Cancel calls finish() with no value, while this path closes with the password.
    finish(pw_.entry->take_secret());
}

}  // namespace kaldren
