#include "gui/tray/tray_click_filter.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace kaldren {

namespace {

// The X window that shows the icon: Qt's own small top-level widget, docked
// into the panel. Zero where the platform's tray uses no such window.
xcb_window_t tray_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 &&
            w->testAttribute(Qt::WA_WState_Created))
            return static_cast<xcb_window_t>(w->winId());
    return 0;
}

}  // namespace

TrayClickFilter::TrayClickFilter(QSystemTrayIcon* icon, std::function<void()> activate)
    : icon_(icon), activate_(std::move(activate)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

TrayClickFilter::~TrayClickFilter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool TrayClickFilter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != QByteArrayLiteral("xcb_generic_event_t") || !message) return false;
    // Without a pop-up window Qt delivers the press to the icon itself.
    if (!icon_ || !icon_->isVisible() || !QGuiApplication::modalWindow()) return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    int button = 0;
    xcb_window_t window = 0;
    switch (ev->response_type & 0x7f) {
        case XCB_BUTTON_PRESS: {
            const auto* press = static_cast<const xcb_button_press_event_t*>(message);
            button = press->detail;
            window = press->event;
            break;
        }
        case XCB_GE_GENERIC: {
            // X Input 2, which Qt uses for the pointer where the server has it.
            // The fields read here lie before any that Qt moves around.
            const auto* press = static_cast<const xcb_input_button_press_event_t*>(message);
            if (press->event_type != XCB_INPUT_BUTTON_PRESS) return false;
            button = static_cast<int>(press->detail);
            window = press->event;
            break;
        }
        default:
            return false;
    }
    if (window == 0 || window != tray_window()) return false;
    return handle_press(button);
}

bool TrayClickFilter::handle_press(int button) {
    if (!icon_) return false;
    if (button == 3) {
        if (QMenu* menu = icon_->contextMenu()) menu->popup(QCursor::pos());
        return true;
    }
    if (button == 1) {
        if (activate_) activate_();
        return true;
    }
    return false;
}

}  // namespace kaldren
