// The first-run wizard: its three pages, and the bind page refusing an
// empty choice.
#include <QTimer>

#include "gui/intro/first_run_wizard.h"
#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"

using kaldren::FirstRunWizard;

namespace {

// Opens the wizard over the main window, runs `prepare` once it is open,
// and photographs it.
void shoot_wizard(kaldren::shots::Context& ctx, const QString& name, const QStringList& drives,
                  std::function<void(FirstRunWizard&)> prepare) {
    auto app = ctx.main_window();
    QWidget* parent = app->parent_widget();
    ctx.shoot_modal(name, parent, [&] {
        FirstRunWizard w(parent, drives);
        QTimer::singleShot(0, parent, [&] { prepare(w); });
        w.show();
    });
}

}  // namespace

KALDREN_SHOT_SCENE(intro_wizard_welcome) {
    shoot_wizard(ctx, "wizard_welcome", {}, [](FirstRunWizard&) {});
}

KALDREN_SHOT_SCENE(intro_wizard_bind) {
    const QStringList drives = {QString::fromStdString(ctx.drive())};
    shoot_wizard(ctx, "wizard_bind", drives, [](FirstRunWizard& w) { w._show_step(1); });
}

KALDREN_SHOT_SCENE(intro_wizard_no_drive) {
    shoot_wizard(ctx, "wizard_no_drive", {}, [](FirstRunWizard& w) {
        w._show_step(1);
        w._wiz_bind();
    });
}

KALDREN_SHOT_SCENE(intro_wizard_done) {
    const QStringList drives = {QString::fromStdString(ctx.drive())};
    shoot_wizard(ctx, "wizard_done", drives, [](FirstRunWizard& w) {
        w._show_step(1);
        w._wiz_bind();
    });
}
