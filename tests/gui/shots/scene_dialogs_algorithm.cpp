// The cipher choice.
#include "gui/dialogs/algorithm_dialog.h"
#include "gui/shots/dialog_shot.h"

using namespace kaldren;

// No prepare step is given, so the cipher choice is photographed exactly as it opens.
KALDREN_SHOT_SCENE(dialogs_algorithm) {
    AlgorithmDialog d(nullptr);
    shots::shoot_dialog<AlgorithmDialog>(ctx, "algorithm", d);
}
