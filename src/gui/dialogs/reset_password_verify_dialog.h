#pragma once
// Asks for the reset password of a drive before its locked attempt counters
// are cleared, under an optional status line. show() gives the entry (never
// empty) in a wiping holder, or no value when cancelled. Checks nothing
// against the drive: the caller does.
#include "core/secret.h"
#include "gui/dialogs/dialog_parts.h"

namespace kaldren {

class ResetPasswordVerifyDialog : public SecretDialog<SecretString> {
  public:
    explicit ResetPasswordVerifyDialog(QWidget* parent, const QString& status_msg = {});

    void _submit();

  protected:
    void _build() override;

  private:
    const QString status_msg_;
    PasswordRow pw_;
    QLabel* err_ = nullptr;
};

}  // namespace kaldren
