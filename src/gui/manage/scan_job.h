#pragma once
// A drive scan on a worker thread for the analysis and clean-up windows.
// Each window numbers its scans; a result is handed to the window on the
// interface thread only while the window is open and only when no newer scan
// of it has started meanwhile, so a slow old scan never overwrites a newer
// picture and nothing arrives after the window has closed.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/theme/ui_post.h"
#include "usb/drive_scan.h"

namespace kaldren {

class AppServices;

struct ScanOutcome {
    DriveScanResult result;
    std::vector<LockedCounter> counters;  // only when asked for
    std::optional<std::string> error;     // the failure's message
};

class ScanJobs {
  public:
    using Deliver = std::function<void(ScanOutcome)>;

    // Starts a scan of `path` through the services' workers (with the
    // attempt counters when `with_counters`). `deliver` runs on the interface
    // thread with the outcome, unless `window` has expired or a later start()
    // came first.
    void start(AppServices& app, UiGuard window, const std::string& path, bool with_counters,
               Deliver deliver);
    // Number of the newest scan started (0 before the first).

  private:
    int latest_ = 0;
};

}  // namespace kaldren
