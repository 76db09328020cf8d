/*
 * Sets up the Qt application for the main window in a fixed order: application object, name,
 * interface dispatcher, theme, facility flags. Then it runs the window, held on the stack, until
 * it closes.
 */
#include "gui/main/run_window.h"

#include <QApplication>

#include <cstdlib>
#include <stdexcept>

#include "core/constants.h"
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/theme/app_theme.h"
#include "gui/theme/ui_post.h"

namespace kaldren {

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

int run_main_window(int argc, char** argv) {
    // Without a display Qt would abort the process; say what to do instead.
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        throw std::runtime_error(
            "No display is available to open the window. Use the command line instead, "
            "for example: kaldren status");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME.data(), APP_NAME.size()));
    install_ui_dispatcher();
    install_theme();
    detect_facilities();
    KALDRENApp window;
    return window.run();
}

}  // namespace kaldren
