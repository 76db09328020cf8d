#pragma once
// Changes a backup's password: current, new and confirmation (masked), then
// the store re-encrypts every file. true after a change, no value otherwise;
// the store's refusals stay in the window's error line.
#include <QLabel>
#include <QPointer>
#include <QString>
#include "gui/manage/secret_entry.h"

#include <string>

#include "gui/theme/kal_modal.h"

namespace kaldren {

class ChangePwModal : public KalModal<bool> {
  public:
    ChangePwModal(QWidget* parent, const std::string& backup_id);
    void _submit();

    SecretEntry* current_entry() const { return current_; }
    SecretEntry* new_entry() const { return new_; }
    SecretEntry* confirm_entry() const { return confirm_; }
    QLabel* error_line() const { return err_; }

  protected:
    void _build() override;

  private:
    std::string id_;
    QPointer<SecretEntry> current_;
    QPointer<SecretEntry> new_;
    QPointer<SecretEntry> confirm_;
    QPointer<QLabel> err_;
};

}  // namespace kaldren
