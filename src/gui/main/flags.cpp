#include "gui/main/flags.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace kaldren {

bool DND = false;
bool TRAY = false;

void detect_facilities() {
    // Qt delivers dropped files on every windowing platform; only the
    // "minimal" platform (no windows at all) has no drag and drop.
    DND = QGuiApplication::platformName() != QLatin1String("minimal");
    TRAY = QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace kaldren
