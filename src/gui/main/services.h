#pragma once
// What the main window offers every flow and window built on it.
//
// Why this exists. The flows behind the main window's buttons (encrypt,
// decrypt and verify, the drop zone, the drive tools, backups, bindings and
// audit log, the intro windows, the tray) need a handful of the window's
// services and nothing else of it: the console, toasts, the guards on the
// bound drive, the statistics strip, the drive list, a way to run work on the
// interface thread and a way to start workers. They get this interface, not
// the window: the window's widgets stay private, each flow lives in its own
// files under gui/flows, and a test runs a flow against FakeServices
// (tests/gui/support/fake_services.h) without building the window.
//
// Threads.
// - The interface thread owns every widget. Everything here is for it,
//   except _log, post and UiChannel, which any thread may use.
// - A worker is started with start_worker(). It receives a UiChannel, its
//   only way back to the window: console lines and posted work go through
//   it and arrive in the order the worker sent them. The worker touches no
//   widget, no window object and not this interface; it gets all its inputs
//   by value when it starts (paths, the drive identifier, passwords in a
//   SecretString, a std::shared_ptr to its progress window, never a raw
//   pointer to a window), and it never waits for the interface thread.
// - Posted work (post(), UiChannel::post, UiChannel::log) runs on the
//   interface thread after its delay, and only while the main window exists;
//   once the window is gone it is dropped. So a closure may use the window's
//   services and the flow objects (they live as long as the window), but a
//   modal window it refers to may have closed meanwhile: hold modals through
//   a std::shared_ptr or a QPointer and let them ignore late calls. An
//   object that a worker may release last must not destroy widgets in its
//   destructor (QObject::deleteLater() is safe from any thread).
// - Closing the main window stops no worker: the program waits for every
//   worker before it ends, so an operation that was running finishes and
//   nothing is cut off half-way; what it posts after the window closed is
//   dropped.
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "gui/theme/feedback.h"
#include "gui/theme/ui_post.h"

class QWidget;

namespace kaldren {

// A worker's line back to the window. Copyable; any thread.
class UiChannel {
  public:
    using LogSink = std::function<void(const QString&, LogLevel)>;
    UiChannel() = default;  // goes nowhere
    // `sink` appends a console line; it is called on the interface thread
    // only, and only while `guard` is alive.
    UiChannel(UiGuard guard, LogSink sink);

    // A console line, appended on the interface thread.
    void log(const QString& message, LogLevel level = LogLevel::Info) const;
    // Runs fn on the interface thread after delay_ms, unless the window is
    // gone by then.
    void post(int delay_ms, std::function<void()> fn) const;
    // The window still exists (it may go the next moment).
    bool alive() const { return !guard_.expired(); }

  private:
    UiGuard guard_;
    LogSink sink_;
};

class AppServices {
  public:
    virtual ~AppServices() = default;

    // Console line "› {message}" in the level's colour. Any thread: a line of
    // another thread is handed to the interface thread, in order.
    virtual void _log(const QString& message, LogLevel level = LogLevel::Info) = 0;
    // A toast over the bottom edge of the main window for `duration` ms.
    virtual void _toast(const QString& message, AlertKind kind = AlertKind::Success,
                        int duration = 3200) = 0;
    // The first bound identifier when a bound drive is mounted; otherwise the
    // window has shown its alert (and it has been closed) and there is no value.
    virtual std::optional<std::string> _require_usb() = 0;
    // The mount path of a present bound drive, or no value after an alert.
    virtual std::optional<std::string> _require_usb_path() = 0;
    // Reloads the statistics strip.
    virtual void _refresh_stats() = 0;
    // Lists the removable drives again (the drive selector).
    virtual void refresh_usb_list() = 0;

    // Runs fn on the interface thread after delay_ms unless the main window
    // is gone by then. Any thread.
    virtual void post(int delay_ms, std::function<void()> fn) = 0;
    // Starts `work` on a worker thread of its own and returns at once.
    virtual void start_worker(std::function<void(const UiChannel&)> work) = 0;
    // A channel like the one workers get, for code that hands one on.
    virtual UiChannel channel() const = 0;
    // The main window: the parent of every window a flow opens.
    virtual QWidget* parent_widget() const = 0;
};

}  // namespace kaldren
