#include "gui/manage/change_pw_modal.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "backup/backup_store.h"
#include "gui/manage/secret_entry.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

ChangePwModal::ChangePwModal(QWidget* parent, const std::string& backup_id)
    : KalModal<bool>(parent, QStringLiteral("Change Backup Password"), C.warning, 440, 360),
      id_(backup_id) {
    dlg->setObjectName(QStringLiteral("ChangePwModal"));
}

void ChangePwModal::_build() {
    QFrame* sec = _section(24, 14);
    QBoxLayout* col = box(sec);
    col->addWidget(
        _lbl(sec, QStringLiteral("CHANGE BACKUP PASSWORD"), C.warning, courier(10, true)));
    col->addSpacing(10);
    auto field = [&](const QString& caption, const char* object_name) {
        col->addWidget(_lbl(sec, caption, C.text_mid));
        col->addSpacing(3);
        auto* e = new SecretEntry(sec, caption, C.warning, 10, false);
        e->setObjectName(QLatin1String(object_name));
        col->addWidget(e);
        col->addSpacing(6);
        return e;
    };
    current_ = field(QStringLiteral("Current Password"), "current_password");
    new_ = field(QStringLiteral("New Password"), "new_password");
    confirm_ = field(QStringLiteral("Confirm New"), "confirm_password");
    err_ = _lbl(sec, QString(), C.error);
    err_->setObjectName(QStringLiteral("error_line"));
    col->addWidget(err_);
    col->addStretch(1);

    auto* foot = new QWidget(sec);
    auto* fl = tight_hbox(foot);
    fl->addStretch(1);
    fl->addWidget(_btn(
        foot, QStringLiteral("SAVE"), [this] { _submit(); }, C.warning));
    fl->addSpacing(8);
    fl->addWidget(_btn(
        foot, QStringLiteral("CANCEL"), [this] { _close(); }, C.text_mid, true));
    col->addWidget(foot);
    current_->entry()->setFocus();
}

void ChangePwModal::_submit() {
    if (current_->empty() || new_->empty()) {
        err_->setText(QStringLiteral("All fields required."));
        return;
    }
    if (new_->entry()->text() != confirm_->entry()->text()) {
        err_->setText(QStringLiteral("New passwords do not match."));
        return;
    }
    // Every file is re-encrypted here, on the window's thread; the window
    // shows a wait cursor meanwhile.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BackupResult r =
        change_backup_password(id_, current_->secret().str(), new_->secret().str());
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        err_->setText(QString::fromStdString(r.message));
        return;
    }
    show_alert(dlg, AlertKind::Success, QStringLiteral("Done"), QString::fromStdString(r.message));
    _close(true);
}

}  // namespace kaldren
