#pragma once
// Changes a backup's password: current, new and confirmation (masked), then
// the store re-encrypts every file. true after a change, no value otherwise;
// the store's refusals stay in the window's error line.
#include <QLabel>
#include <QPointer>
#include <QString>

#include <string>

#include "gui/dialogs/dialog_parts.h"

namespace kaldren {

class ChangePwModal : public SecretDialog<bool> {
  public:
    ChangePwModal(QWidget* parent, const std::string& backup_id);
    void _submit();

    SecretEntry* current_entry() const { return current_.entry; }
    SecretEntry* new_entry() const { return new_.entry; }
    SecretEntry* confirm_entry() const { return confirm_.entry; }
    QLabel* error_line() const { return err_; }

  protected:
    void _build() override;

  private:
    std::string id_;
    PasswordRow current_;
    PasswordRow new_;
    PasswordRow confirm_;
    QPointer<QLabel> err_;
};

}  // namespace kaldren
