#pragma once
// Asks for the password of the backup about to be deleted. It only refuses
// an empty entry; the caller checks the password.
#include <QLabel>
#include <QPointer>
#include <QString>
#include "gui/manage/secret_entry.h"

#include "core/secret.h"
#include "gui/theme/kal_modal.h"

namespace kaldren {

class BackupDeletePasswordModal : public KalModal<SecretString> {
  public:
    BackupDeletePasswordModal(QWidget* parent, const QString& backup_name);
    void _submit();

    SecretEntry* password_entry() const { return pw_; }
    QLabel* error_line() const { return err_; }

  protected:
    void _build() override;

  private:
    QString name_;
    QPointer<SecretEntry> pw_;
    QPointer<QLabel> err_;
};

}  // namespace kaldren
