// The help window, at the top of its text and scrolled to the links.
#include <QScrollBar>
#include <QTextBrowser>

#include "gui/intro/help_modal.h"
#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"

KALDREN_SHOT_SCENE(intro_help) {
    auto app = ctx.main_window();
    QWidget* parent = app->parent_widget();
    ctx.shoot_modal("help", parent, [&] { kaldren::HelpModal(parent).show(); });
}

KALDREN_SHOT_SCENE(intro_help_end) {
    auto app = ctx.main_window();
    QWidget* parent = app->parent_widget();
    ctx.shoot_modal("help_end", parent, [&] {
        kaldren::HelpModal help(parent);
        help.open();
        QScrollBar* bar = help.text_area()->verticalScrollBar();
        bar->setValue(bar->maximum());
        help.show();
    });
}
