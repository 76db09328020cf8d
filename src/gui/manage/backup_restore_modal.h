#pragma once
// Chooses a backup to restore and takes its password. The index is read once
// when the window opens. RESTORE refuses, in order: no backup selected, an
// empty password, and a password that the backup's check value in the index
// refuses ("Wrong password."). That last check costs a key derivation for
// backups made by this version; it runs on a worker while the window keeps
// painting, and its answer is dropped if the window has closed meanwhile.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

#include <string>
#include <vector>

#include "backup/backup_store.h"
#include "core/secret.h"
#include "gui/dialogs/dialog_parts.h"

namespace kaldren {

class AppServices;

struct BackupRestoreRequest {
    std::string id;
    SecretString password;
};

class BackupRestoreModal : public SecretDialog<BackupRestoreRequest> {
  public:
    explicit BackupRestoreModal(AppServices& app);

    void _submit();

    // For tests and screenshots.
    const std::vector<BackupIndexEntry>& entries() const { return entries_; }
    void select(std::size_t row);
    SecretEntry* password_entry() const { return pw_.entry; }
    QLabel* error_line() const { return err_; }
    bool checking() const { return checking_; }

  protected:
    void _build() override;

  private:
    void set_error(const QString& text, const char* colour);
    void set_checking(bool on);
    void on_checked(bool refused);

    AppServices& app_;
    std::vector<BackupIndexEntry> entries_;
    std::vector<QPointer<QRadioButton>> radios_;
    PasswordRow pw_;
    QPointer<QLabel> err_;
    QPointer<QPushButton> restore_btn_;
    bool checking_ = false;
    std::string checking_id_;
};

}  // namespace kaldren
