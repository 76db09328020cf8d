#include "gui/main/run_window.h"

#include <QApplication>

#include "core/constants.h"
#include "gui/main/demo_hook.h"
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/main/ui_post.h"

namespace kaldren {

int run_main_window(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME.data(), APP_NAME.size()));
    install_ui_dispatcher();
    detect_facilities();
    KALDRENApp window;
    schedule_demo_step(window);
    return window.run();
}

}  // namespace kaldren
