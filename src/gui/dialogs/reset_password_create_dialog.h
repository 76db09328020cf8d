#pragma once
// Asks for the reset password that a drive keeps for unlocking attempt
// counters, typed twice, at least 4 characters. show() gives it in a wiping
// holder, or no value when skipped. Stores nothing itself.
#include "core/secret.h"
#include "gui/dialogs/dialog_parts.h"

namespace kaldren {

class ResetPasswordCreateDialog : public SecretDialog<SecretString> {
  public:
    explicit ResetPasswordCreateDialog(QWidget* parent);

    void _submit();

  protected:
    void _build() override;

  private:
    PasswordRow pw_;
    PasswordRow confirm_row_;
    QLabel* err_ = nullptr;
};

}  // namespace kaldren
