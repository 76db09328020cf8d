// The cooldown window over the main window after a second wrong password.
#include <QWidget>

#include "access/cooldown.h"
#include "gui/dialogs/cooldown_modal.h"
#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"

KALDREN_SHOT_SCENE(cooldown) {
    auto app = ctx.main_window();
    kaldren::brute_mark_fail();
    kaldren::brute_mark_fail();  // a 20 s wait runs
    ctx.shoot_modal(
        "cooldown", app->parent_widget(),
        [&] { kaldren::CooldownModal(app->parent_widget()).show(); }, 700);
    kaldren::brute_reset_memory();
}
