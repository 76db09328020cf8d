/*
 * Builds the change-password window with three masked rows, then runs the change through the store
 * on SAVE. _submit first checks that current and new are filled, then that new equals its
 * confirmation. Only then does it call change_backup_password with the id given at construction. A
 * failure puts the store's message in the error line and keeps the window open; success shows that
 * message in an alert and finishes with true.
 */
#include "gui/manage/change_pw_modal.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "backup/backup_store.h"
#include "gui/dialogs/dialog_parts.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

ChangePwModal::ChangePwModal(QWidget* parent, const std::string& backup_id)
    : SecretDialog<bool>(parent, QStringLiteral("Change Backup Password"), C.warning, 440, 360),
      id_(backup_id) {
    dlg->setObjectName(QStringLiteral("ChangePwModal"));
}

void ChangePwModal::_build() {
    QFrame* sec = _section(24, 14);
    QBoxLayout* col = box(sec);
    col->addWidget(
        _lbl(sec, QStringLiteral("CHANGE BACKUP PASSWORD"), C.warning, courier(10, true)));
    col->addSpacing(10);
    // Masked entries in 10-point text and without eyes.
    auto field = [&](const QString& caption, const QString& stem, const QString& what) {
        PasswordRow row = _pw_row(sec, caption, stem, what, 6);
        row.entry->setFont(courier(10));
        row.eye->hide();
        return row;
    };
    current_ = field(QStringLiteral("Current Password"), QStringLiteral("current"),
                     QStringLiteral("current password"));
    new_ = field(QStringLiteral("New Password"), QStringLiteral("new"),
                 QStringLiteral("new password"));
    confirm_ = field(QStringLiteral("Confirm New"), QStringLiteral("confirm"),
                     QStringLiteral("new password confirmation"));
    err_ = add_error_line(*this, sec);
    add_button_row(
        *this, sec, C.warning, QStringLiteral("SAVE"), [this] { _submit(); },
        QStringLiteral("CANCEL"), [this] { finish(); }, 8);
    current_.entry->setFocus();
}

void ChangePwModal::_submit() {
    if (is_closed()) return;
    // An empty confirmation is not checked on its own: with a filled new password it fails the
    // match test below.
    if (current_.entry->text().isEmpty() || new_.entry->text().isEmpty()) {
        err_->setText(QStringLiteral("All fields required."));
        return;
    }
    // Compares the plain texts of the widgets before any secret is taken out of them.
    if (new_.entry->text() != confirm_.entry->text()) {
        err_->setText(QStringLiteral("New passwords do not match."));
        return;
    }
    // Every file is re-encrypted here, on the window's thread; the window
    // shows a wait cursor meanwhile.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BackupResult r = change_backup_password(id_, current_.entry->take_secret().str(),
                                                  new_.entry->take_secret().str());
    // The cursor is restored before either outcome is shown, so the alert and the error appear
    // with the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        err_->setText(QString::fromStdString(r.message));
        return;
    }
    // The alert is parented to this window's dialog and shown before finish(true) closes it.
    show_alert(dlg, AlertKind::Success, QStringLiteral("Done"), QString::fromStdString(r.message));
    finish(true);
}

}  // namespace kaldren
