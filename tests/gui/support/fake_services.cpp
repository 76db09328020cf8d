/*
 * Implements the test double for the main window's services: the guards answer from public fields
 * and count their calls, while log lines, posted work and workers go through the real posting
 * helpers keyed on the weak token alive_. close_window resets life_, which expires alive_, so work
 * posted under that token is dropped from then on, and deletes the window. The destructor does
 * this first and then waits for the workers still running.
 */
#include "gui/support/fake_services.h"

#include "gui/theme/ui_post.h"
#include "gui/theme/workers.h"

namespace kaldren::test {

FakeServices::FakeServices() {
    install_ui_dispatcher();
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName(QStringLiteral("FakeMainWindow"));
    window_->resize(620, 920);
    window_->show();
}

FakeServices::~FakeServices() {
    close_window();
    wait_for_workers();
}

void FakeServices::close_window() {
    life_.reset();
    delete window_.data();
}

QStringList FakeServices::texts() const {
    QStringList out;
    for (const Line& l : lines) out << l.text;
    return out;
}

// Off the interface thread the line is posted rather than appended, so lines changes only on the
// interface thread; on that thread, a line logged after close_window is discarded.
void FakeServices::_log(const QString& message, LogLevel level) {
    if (on_ui_thread()) {
        if (window_open()) lines.push_back({message, level});
        return;
    }
    post_to_ui(alive_, 0, [this, message, level] { lines.push_back({message, level}); });
}

void FakeServices::_toast(const QString& message, AlertKind kind, int duration) {
    toasts.push_back({message, kind, duration});
}

std::optional<std::string> FakeServices::_require_usb() {
    ++require_usb_calls;
    return usb_id;
}

std::optional<std::string> FakeServices::_require_usb_path() {
    ++require_usb_path_calls;
    return usb_path;
}

void FakeServices::_refresh_stats() {
    ++stats_refreshes;
}

void FakeServices::refresh_usb_list() {
    ++usb_list_refreshes;
}

void FakeServices::post(int delay_ms, std::function<void()> fn) {
    // The delay is recorded only when the work actually runs, so work dropped after close_window
    // leaves no entry.
    post_to_ui(alive_, delay_ms, [this, delay_ms, fn = std::move(fn)] {
        ran_post_delays.push_back(delay_ms);
        fn();
    });
}

UiChannel FakeServices::channel() const {
    // channel() is const, but its log callback appends to lines, hence the cast.
    auto* self = const_cast<FakeServices*>(this);
    return UiChannel(alive_, [self](const QString& message, LogLevel level) {
        self->lines.push_back({message, level});
    });
}

void FakeServices::start_worker(std::function<void(const UiChannel&)> work) {
    // channel() is taken on the calling thread and moved into the worker with the work.
    kaldren::start_worker([work = std::move(work), ch = channel()] { work(ch); });
}

}  // namespace kaldren::test
