#pragma once
// Keeps the tray icon usable while a pop-up window holds the input.
//
// On X11 the tray icon is a small window of the program, docked in the
// panel. While a pop-up window holds the application's input (a dialog, an
// operation's progress window), Qt drops pointer input to every other window
// of the program, that one included: the tray's menu, and so Quit, could not
// be reached during an operation. This filter sees the X server's button
// presses before Qt does and, while a pop-up window is open, does with a
// press on the icon what the icon itself would do: the right button opens
// the menu (menus are never blocked), the left one activates the icon.
// Other platforms' trays do not use a window of the program and pass by.
#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <functional>

class QSystemTrayIcon;

namespace kaldren {

class TrayClickFilter : public QAbstractNativeEventFilter {
  public:
    // Installs itself on the application; `activate` runs for the left button.
    TrayClickFilter(QSystemTrayIcon* icon, std::function<void()> activate);
    ~TrayClickFilter() override;
    TrayClickFilter(const TrayClickFilter&) = delete;
    TrayClickFilter& operator=(const TrayClickFilter&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    // What a press of `button` (1 left, 3 right) on the icon does; true
    // when it did something.
    bool handle_press(int button);

  private:
    QPointer<QSystemTrayIcon> icon_;
    std::function<void()> activate_;
};

}  // namespace kaldren
