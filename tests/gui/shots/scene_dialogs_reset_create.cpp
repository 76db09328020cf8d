// Creating the reset password, after a password that is too short.
#include <QLineEdit>
#include <QWidget>

#include "gui/dialogs/reset_password_create_dialog.h"
#include "gui/shots/dialog_shot.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(dialogs_reset_create) {
    ResetPasswordCreateDialog d(nullptr);
    shots::shoot_dialog<ResetPasswordCreateDialog>(
        ctx, "reset_password_create", d, [](ResetPasswordCreateDialog& r) {
            // Both rows hold the same three letters, so the refusal comes from the length and not
            // from a mismatch.
            r.window()->findChild<QLineEdit*>("pw_entry")->setText("abc");
            r.window()->findChild<QLineEdit*>("confirm_entry")->setText("abc");
            // Submitting inside prepare puts the error on screen before shoot_modal shows and
            // photographs the dialog.
            r._submit();
        });
}
