#pragma once
// The tray icon: whether the bound drive is present, at a glance; its menu
// reopens the window, reports the drive status and quits. Started once by
// the main window when the platform has a tray.
//
// Threads. The icon, its menu and the menu's actions live on the interface
// thread (Qt wants them there). The drive is polled every 5 seconds on a
// worker, which only reads the bindings and the mount table and posts each
// change to the interface thread, where the icon is recoloured and the
// change announced. The worker ends as soon as the main window is gone (or
// Quit is chosen), so it never keeps the program waiting.
//
// Quit ends the program at once, also in the middle of an operation: the
// main window is closed (a pop-up window open over it closes as if
// dismissed), its event loop ends, and the program then waits for running
// workers as on any exit, so an operation under way finishes and nothing is
// lost.
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace kaldren {

class AppServices;
class PollStop;
class TrayClickFilter;
struct TrayChange;

class TrayFlow {
  public:
    struct Options {
        // Time between two polls of the drive.
        std::chrono::milliseconds interval{5000};
        // Shows a notification (interface thread). Empty: the tray icon's own,
        // skipped where the platform shows none.
        std::function<void(const QString& title, const QString& message)> notify;
        // Ends the program (interface thread). Empty: the main window closes.
        std::function<void()> end_program;
    };

    explicit TrayFlow(AppServices& app);
    TrayFlow(AppServices& app, Options options);
    ~TrayFlow();
    TrayFlow(const TrayFlow&) = delete;
    TrayFlow& operator=(const TrayFlow&) = delete;

    // Builds the icon and its menu and starts the poll; does nothing without
    // a tray (TRAY false), without a main window, or when already started.
    void _start_tray();

    // The menu's actions.
    void _tray_open();
    void _tray_usb_status();
    void _tray_quit();

    // The icon, or null before _start_tray and once the window is gone.
    QSystemTrayIcon* tray_icon() const;
    // Whether the icon shows the connected colour.
    bool shows_connected() const { return shown_ok_; }

  private:
    void apply(const TrayChange& change);
    void notify(const QString& title, const QString& message);
    void stop_poll();

    AppServices& app_;
    Options options_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    QPointer<QSystemTrayIcon> _tray_icon;
    QPointer<QMenu> menu_;
    std::unique_ptr<TrayClickFilter> click_filter_;
    std::shared_ptr<PollStop> stop_;
    bool shown_ok_ = false;
};

}  // namespace kaldren
