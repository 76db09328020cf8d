#pragma once
// Asks for the password of an encryption (with a confirmation row and the
// back-up warning when `confirm` is on) or a decryption. show() gives the
// password (never empty) in a wiping holder, or no value when cancelled.
#include "core/secret.h"
#include "gui/dialogs/dialog_parts.h"
#include "gui/dialogs/op_mode.h"

namespace kaldren {

class PasswordDialog : public SecretDialog<SecretString> {
  public:
    explicit PasswordDialog(QWidget* parent, bool confirm = false, OpMode mode = OpMode::Encrypt);

    // The checks, in order; the first failing one writes the error line.
    void _submit();

  protected:
    void _build() override;

  private:
    void add_backup_warning(QWidget* parent);

    const bool confirm_;
    const OpMode mode_;
    PasswordRow pw_;
    PasswordRow confirm_row_;
    QLabel* err_ = nullptr;
};

}  // namespace kaldren
