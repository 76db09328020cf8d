/*
 * Moves work onto the interface thread through one dispatcher QObject owned by the application.
 * post_to_ui queues a lambda on the dispatcher, and the lambda either runs the work at once or
 * starts a single-shot timer tied to the dispatcher. A mutex guards the dispatcher pointer, which
 * the destructor clears so that later posts are dropped.
 */
#include "gui/theme/ui_post.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace kaldren {

namespace {

std::mutex dispatcher_mutex;
QObject* dispatcher = nullptr;  // lives on the interface thread, child of the application

// Receives the posted work; posted events of one sender arrive in order.
class UiDispatcher : public QObject {
  public:
    using QObject::QObject;
    ~UiDispatcher() override {
        std::lock_guard<std::mutex> lock(dispatcher_mutex);
        dispatcher = nullptr;
    }
};

}  // namespace

void install_ui_dispatcher() {
    std::lock_guard<std::mutex> lock(dispatcher_mutex);
    if (dispatcher || !QCoreApplication::instance()) return;
    dispatcher = new UiDispatcher(QCoreApplication::instance());
}

bool ui_dispatcher_installed() {
    std::lock_guard<std::mutex> lock(dispatcher_mutex);
    return dispatcher != nullptr;
}

void post_to_ui(int delay_ms, std::function<void()> fn) {
    if (!fn) return;
    // The lock is held across invokeMethod, and the destructor takes the same lock, so the
    // dispatcher cannot be torn down between the null check and the queuing.
    std::lock_guard<std::mutex> lock(dispatcher_mutex);
    if (!dispatcher) return;
    QObject* target = dispatcher;
    QMetaObject::invokeMethod(
        target,
        [target, delay_ms, fn = std::move(fn)]() mutable {
            if (delay_ms <= 0)
                fn();
            else
                QTimer::singleShot(delay_ms, Qt::PreciseTimer, target, std::move(fn));
        },
        Qt::QueuedConnection);
}

void post_to_ui(UiGuard guard, int delay_ms, std::function<void()> fn) {
    if (!fn) return;
    post_to_ui(delay_ms, [guard = std::move(guard), fn = std::move(fn)] {
        // The guard is checked when the work is about to run, after any delay, and not when the
        // work is posted.
        if (!guard.expired()) fn();
    });
}

bool on_ui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace kaldren
