#pragma once
// Screenshots of the real windows, built by the real code, for reviewers and
// the documentation. Not a test and not part of the product: the program
// `kaldren_shots` runs every registered scene and saves PNGs; the script
// scripts/screenshots.sh runs it under a virtual display.
//
// Adding a picture: create tests/gui/shots/scene_<window>.cpp (every file in
// this folder is built into the program) and write
//
//     #include "gui/shots/shots.h"
//     KALDREN_SHOT_SCENE(password_dialog) {
//         auto app = ctx.main_window();           // the real main window at (0, 0)
//         ctx.shoot_modal("password_encrypt", app->parent_widget(), [&] {
//             PasswordDialog(app->parent_widget(), true, "encrypt").show();
//         });
//     }
//
// Scenes run one after another in name order, each with a fresh, empty HOME
// and state folder and nothing queued in ui_script. The drive that the main
// window lists is the only one it sees (ctx.drive()); a scene that writes to
// it removes what it wrote.
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kaldren {
class KALDRENApp;
}

namespace kaldren::shots {

class Context {
  public:
    virtual ~Context() = default;

    // The mount path of the drive the scenes may list and bind.
    virtual const std::string& drive() const = 0;

    // A new main window, shown at the screen's top-left corner, with its
    // start-up work settled. Destroyed with the scene unless released.
    virtual std::shared_ptr<KALDRENApp> main_window() = 0;

    // Saves "{name}.png": the screen area of `w`'s window, with every window
    // that lies over it (pop-ups, alerts, toasts).
    virtual void save(const QString& name, QWidget* w) = 0;

    // Runs `opener`, which opens a window and waits in its show(). After
    // `settle_ms` (its fade-in is over by then) the picture of `area` is
    // saved and `closer` closes the window; the default closes the innermost
    // modal window with no value.
    virtual void shoot_modal(const QString& name, QWidget* area,
                             const std::function<void()>& opener, int settle_ms = 300,
                             std::function<void()> closer = {}) = 0;

    // Processes events for `ms` milliseconds (animations, toasts, fades).
    virtual void wait(int ms) = 0;
};

using Scene = std::function<void(Context&)>;

// Registers a scene under a unique name; returns a dummy for static use.
int register_scene(const char* name, Scene scene);

}  // namespace kaldren::shots

#define KALDREN_SHOT_SCENE(name)                                       \
    static void kaldren_scene_##name(::kaldren::shots::Context& ctx);  \
    [[maybe_unused]] static const int kaldren_scene_reg_##name =       \
        ::kaldren::shots::register_scene(#name, kaldren_scene_##name); \
    static void kaldren_scene_##name([[maybe_unused]] ::kaldren::shots::Context& ctx)
