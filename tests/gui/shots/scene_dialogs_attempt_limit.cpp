// The attempt-limit counter, raised to 3.
#include "gui/dialogs/attempt_limit_dialog.h"
#include "gui/shots/dialog_shot.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(dialogs_attempt_limit) {
    AttemptLimitDialog d(nullptr);
    shots::shoot_dialog<AttemptLimitDialog>(ctx, "attempt_limit", d, [](AttemptLimitDialog& a) {
        // Three _inc calls run after open and before show, so the picture has the counter three
        // steps up.
        for (int i = 0; i < 3; ++i) a._inc();
    });
}
