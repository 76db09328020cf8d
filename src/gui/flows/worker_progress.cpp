/*
 * Makes the batch callback that feeds a progress window and aborts a folder batch once the window
 * is gone.
 */
#include "gui/flows/worker_progress.h"

#include "core/text_format.h"
#include "gui/main/services.h"

namespace kaldren {

BatchProgress progress_until_closed(const ProgressFeed& feed, const UiChannel& ch) {
    return [feed, ch](std::size_t index, std::size_t total, const std::string& name) {
        // A call with index at or past total never throws, even after the window is gone.
        if (index < total && !ch.alive()) throw WindowClosed{};
        feed(static_cast<long long>(index), static_cast<long long>(total),
             escape_control_chars(name));
    };
}

}  // namespace kaldren
