#include "gui/manage/scan_job.h"

#include <exception>
#include <memory>

#include "gui/main/services.h"

namespace kaldren {

void ScanJobs::start(AppServices& app, UiGuard window, const std::string& path, bool with_counters,
                     Deliver deliver) {
    const int number = ++latest_;
    // The worker sees only values: the path, the flag and the window's life
    // token. `this` travels along untouched and is used on the interface
    // thread, and only while the window (which owns this object) is alive.
    app.start_worker([this, number, window, path, with_counters,
                      deliver = std::move(deliver)](const UiChannel&) {
        auto out = std::make_shared<ScanOutcome>();
        try {
            out->result = scan_usb_for_kaldren(path);
            if (with_counters) out->counters = get_locked_attempt_files();
        } catch (const std::exception& e) {
            out->error = e.what();
        } catch (...) {
            out->error = "unknown error";
        }
        post_to_ui(window, 0, [this, number, out, deliver] {
            if (number != latest_) return;  // a newer scan has started
            deliver(std::move(*out));
        });
    });
}

}  // namespace kaldren
