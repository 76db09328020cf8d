// Asking for the reset password, with the drive's status line.
#include "gui/dialogs/reset_password_verify_dialog.h"
#include "gui/shots/dialog_shot.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(dialogs_reset_verify) {
    ResetPasswordVerifyDialog d(
        nullptr, QString::fromUtf8("Resets used: 1/3  \u00B7  Wrong reset-password attempts: 0/3"));
    shots::shoot_dialog<ResetPasswordVerifyDialog>(ctx, "reset_password_verify", d);
}
