/*
 * Implements UiChannel by handing console lines and posted work to post_to_ui together with the
 * channel's guard.
 */
#include "gui/main/services.h"

namespace kaldren {

UiChannel::UiChannel(UiGuard guard, LogSink sink)
    : guard_(std::move(guard)), sink_(std::move(sink)) {}

void UiChannel::log(const QString& message, LogLevel level) const {
    // A default-constructed channel has no sink, so its lines are dropped here.
    if (!sink_) return;
    post_to_ui(guard_, 0, [sink = sink_, message, level] { sink(message, level); });
}

void UiChannel::post(int delay_ms, std::function<void()> fn) const {
    post_to_ui(guard_, delay_ms, std::move(fn));
}

}  // namespace kaldren
