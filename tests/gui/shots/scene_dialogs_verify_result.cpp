// The verification's outcome, passed and failed (a message of two lines).
#include "gui/dialogs/verify_result_modal.h"
#include "gui/shots/dialog_shot.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(dialogs_verify_result) {
    {
        VerifyResultModal d(nullptr, true,
                            "Integrity verified: report.pdf (AES-256-GCM, attempts: 3)");
        shots::shoot_dialog<VerifyResultModal>(ctx, "verify_result_ok", d);
    }
    // The embedded newline splits the failure message into the two lines the picture has to fit.
    VerifyResultModal d(nullptr, false,
                        "Authentication failed: wrong password, wrong USB key,\n"
                        "or the file has been modified.");
    shots::shoot_dialog<VerifyResultModal>(ctx, "verify_result_failed", d);
}
