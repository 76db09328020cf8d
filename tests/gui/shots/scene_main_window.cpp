// The main window: right after start-up, after binding the drive, with the
// guard's alert over it, with the drive list open, and on a small screen.
#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include <filesystem>

#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"
#include "gui/theme/app_theme.h"
#include "gui/theme/ui_script.h"

KALDREN_SHOT_SCENE(main_window) {
    auto app = ctx.main_window();
    ctx.save("main_start", app->parent_widget());
}

KALDREN_SHOT_SCENE(main_window_bound) {
    auto app = ctx.main_window();
    app->set_usb();
    app->_poll_usb_dot();  // the new state now, not at the next poll
    ctx.wait(600);         // the toast has slid in
    ctx.save("main_bound", app->parent_widget());
}

KALDREN_SHOT_SCENE(main_window_alert) {
    auto app = ctx.main_window();
    ctx.shoot_modal("alert", app->parent_widget(), [&] { app->_require_usb(); });
}

// The drive list opened, with a second, browsed folder in it.
KALDREN_SHOT_SCENE(main_window_drive_list) {
    auto app = ctx.main_window();
    const std::filesystem::path spare = std::filesystem::path(ctx.drive()) / "spare-key";
    std::filesystem::create_directory(spare);
    kaldren::ui_script::answer_chooser({QString::fromStdString(spare.string())});
    app->_browse_usb();
    auto* combo = app->parent_widget()->findChild<QComboBox*>("usb_combo");
    combo->setCurrentIndex(0);
    combo->showPopup();
    ctx.wait(300);
    ctx.save("main_drive_list", app->parent_widget());
    combo->hidePopup();
    std::filesystem::remove(spare);
}

// A 700-pixel-high window, as on a 768-pixel screen: the console gives up
// height, the rest scrolls; the focus frame of a control reached by Tab.
KALDREN_SHOT_SCENE(main_window_small_screen) {
    auto app = ctx.main_window();
    app->parent_widget()->resize(620 + kaldren::SCROLL_BAR_WIDTH, 700);
    ctx.wait(200);
    auto* encrypt = app->parent_widget()->findChild<QPushButton*>("btn_encrypt");
    encrypt->setFocus(Qt::TabFocusReason);
    ctx.wait(200);
    ctx.save("main_small_screen", app->parent_widget());
}
