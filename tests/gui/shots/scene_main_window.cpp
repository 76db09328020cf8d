// The main window: right after start-up, after binding the drive, and with
// the guard's alert over it.
#include <QWidget>

#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"

KALDREN_SHOT_SCENE(main_window) {
    auto app = ctx.main_window();
    ctx.save("main_start", app->root);
}

KALDREN_SHOT_SCENE(main_window_bound) {
    auto app = ctx.main_window();
    app->set_usb();
    app->_poll_usb_dot();  // the new state now, not at the next poll
    ctx.wait(600);         // the toast has slid in
    ctx.save("main_bound", app->root);
}

KALDREN_SHOT_SCENE(main_window_alert) {
    auto app = ctx.main_window();
    ctx.shoot_modal("alert", app->root, [&] { app->_require_usb(); });
}
