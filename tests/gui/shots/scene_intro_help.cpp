// The help window, at the top of its text and scrolled to the links. It is
// wider than the main window, so the picture is of the help window alone.
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include "gui/intro/help_modal.h"
#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"

namespace {

void shoot_help(kaldren::shots::Context& ctx, const QString& name, bool at_end) {
    auto app = ctx.main_window();
    QWidget* parent = app->parent_widget();
    // Centred on the main window, the wider help window would start left
    // of the screen; the main window moves right so that all of it shows.
    parent->move(40, 0);
    ctx.wait(100);
    kaldren::HelpModal help(parent);
    help.open();
    QTimer::singleShot(100, parent, [&] {
        if (at_end) {
            QScrollBar* bar = help.text_area()->verticalScrollBar();
            bar->setValue(bar->maximum());
        }
    });
    QTimer::singleShot(400, parent, [&] {
        ctx.save(name, help.window());
        help.close_without_value();
    });
    help.show();
}

}  // namespace

KALDREN_SHOT_SCENE(intro_help) {
    shoot_help(ctx, "help", false);
}

KALDREN_SHOT_SCENE(intro_help_end) {
    shoot_help(ctx, "help_end", true);
}
