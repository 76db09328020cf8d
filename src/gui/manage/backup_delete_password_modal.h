#pragma once
// Asks for the password of the backup about to be deleted. It only refuses
// an empty entry; the caller checks the password.
#include <QLabel>
#include <QPointer>
#include <QString>

#include "core/secret.h"
#include "gui/dialogs/dialog_parts.h"

namespace kaldren {

class BackupDeletePasswordModal : public SecretDialog<SecretString> {
  public:
    BackupDeletePasswordModal(QWidget* parent, const QString& backup_name);
    void _submit();

    SecretEntry* password_entry() const { return pw_.entry; }
    QPushButton* eye() const { return pw_.eye; }
    QLabel* error_line() const { return err_; }

  protected:
    void _build() override;

  private:
    QString name_;
    PasswordRow pw_;
    QPointer<QLabel> err_;
};

}  // namespace kaldren
