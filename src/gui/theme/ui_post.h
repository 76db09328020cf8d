#pragma once
// "Run this on the interface thread after N ms", callable from any thread.
// Worker threads hand their console lines, toasts, alerts and the closing of
// progress windows to the interface thread through it.
//
// Order: work posted by one thread with the same delay runs in posting order;
// work with a delay runs that many milliseconds after the interface thread
// has taken it from the queue. Work posted before install_ui_dispatcher() or
// after the application object is gone is dropped.
#include <functional>
#include <memory>

namespace kaldren {

// Creates the dispatcher; call once on the interface thread after the
// application object exists (later calls do nothing).
void install_ui_dispatcher();
bool ui_dispatcher_installed();

void post_to_ui(int delay_ms, std::function<void()> fn);
inline void post_to_ui(std::function<void()> fn) {
    post_to_ui(0, std::move(fn));
}

// A token of a window's life: expired once the window is gone. Take it on
// the interface thread (e.g. when starting a worker) and hand it over; work
// posted with it is dropped when it has expired by the time the work is due.
using UiGuard = std::weak_ptr<void>;
void post_to_ui(UiGuard guard, int delay_ms, std::function<void()> fn);

// True on the thread that runs the widgets.
bool on_ui_thread();

}  // namespace kaldren
