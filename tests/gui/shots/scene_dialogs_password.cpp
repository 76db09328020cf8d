// The password dialog in both forms: encrypting (with the back-up warning and
// the confirmation row, after a mismatch, the first row's text shown) and
// decrypting (one row, after an empty submit).
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "gui/dialogs/password_dialog.h"
#include "gui/shots/dialog_shot.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(dialogs_password) {
    {
        PasswordDialog d(nullptr, true, OpMode::Encrypt);
        shots::shoot_dialog<PasswordDialog>(ctx, "password_encrypt", d, [](PasswordDialog& p) {
            QWidget* w = p.window();
            w->findChild<QLineEdit*>("pw_entry")->setText("correct horse");
            w->findChild<QLineEdit*>("confirm_entry")->setText("correct hose");
            w->findChild<QPushButton*>("pw_eye")->click();
            p._submit();
        });
    }
    {
        PasswordDialog d(nullptr, false, OpMode::Decrypt);
        shots::shoot_dialog<PasswordDialog>(ctx, "password_decrypt", d,
                                            [](PasswordDialog& p) { p._submit(); });
    }
}
