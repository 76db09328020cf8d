// File or folder, for an encryption and for a decryption.
#include "gui/dialogs/file_type_dialog.h"
#include "gui/shots/dialog_shot.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(dialogs_file_type) {
    {
        FileTypeDialog d(nullptr, OpMode::Encrypt);
        shots::shoot_dialog<FileTypeDialog>(ctx, "file_type_encrypt", d);
    }
    FileTypeDialog d(nullptr, OpMode::Decrypt);
    shots::shoot_dialog<FileTypeDialog>(ctx, "file_type_decrypt", d);
}
