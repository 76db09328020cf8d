/*
 * Reads KALDREN_DEMO and acts only for its three known values. It moves the window to the corner,
 * selects the named drive if it is listed, and one second later performs the chosen step.
 */
#include "gui/main/demo_hook.h"

#include <QComboBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/main/kaldren_app.h"

namespace kaldren {

void schedule_demo_step(KALDRENApp& app) {
    const char* step = std::getenv("KALDREN_DEMO");
    if (!step || !app.root) return;
    const bool bind = std::strcmp(step, "bind") == 0;
    const bool alert = std::strcmp(step, "alert") == 0;
    if (!bind && !alert && std::strcmp(step, "start") != 0) return;

    app.root->move(0, 0);  // a known place for the screenshot
    if (const char* drive = std::getenv("KALDREN_DEMO_DRIVE")) {
        const int i = app.usb_combo->findText(QString::fromLocal8Bit(drive));
        if (i >= 0) app.usb_combo->setCurrentIndex(i);
    }
    // Tied to root, so the step is dropped if the window is gone first. The flushed line marks on
    // standard output, at once, the moment the step starts.
    QTimer::singleShot(1000, app.root, [&app, bind, alert] {
        std::printf("demo: step\n");
        std::fflush(stdout);
        if (bind) {
            app.set_usb();
            app._poll_usb_dot();  // show the new state now, not at the next poll
        } else if (alert) {
            app._require_usb();
        }
    });
}

}  // namespace kaldren
