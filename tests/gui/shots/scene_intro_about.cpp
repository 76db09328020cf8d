// The about window.
#include "gui/intro/info_modal.h"
#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"

KALDREN_SHOT_SCENE(intro_about) {
    auto app = ctx.main_window();
    QWidget* parent = app->parent_widget();
    // The InfoModal is a temporary, built and shown inside the callback that shoot_modal runs over
    // the main window.
    ctx.shoot_modal("about", parent, [&] { kaldren::InfoModal(parent).show(); });
}
