// Encrypt or decrypt.
#include "gui/dialogs/choice_dialog.h"
#include "gui/shots/dialog_shot.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(dialogs_choice) {
    ChoiceDialog d(nullptr);
    // No prepare step: the encrypt-or-decrypt choice is photographed just as it opens.
    shots::shoot_dialog<ChoiceDialog>(ctx, "choice", d);
}
