// The drive analysis with containers, a damaged file and a locked counter;
// the same folder with no container; the clean-up list; the confirmation of
// a full clear.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/attempts.h"
#include "engine/file_ops.h"
#include "gui/main/kaldren_app.h"
#include "gui/manage/confirm_modal.h"
#include "gui/manage/usb_analysis_modal.h"
#include "gui/manage/usb_cleanup_modal.h"
#include "gui/shots/shots.h"
#include "gui/theme/palette.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

// Containers on the scenes' drive; removed again by the destructor.
struct DriveFiles {
    // Every path the destructor removes: the three containers returned by encrypt_file, then the
    // damaged one, so made[1] is the passport_scan.png container.
    std::vector<fs::path> made;
    explicit DriveFiles(const fs::path& drive) {
        const std::string id(64, 'b');
        // Each entry pairs a file name with the value passed as encrypt_file's last argument (0, 5
        // and 3), so the listed containers differ in that setting.
        const std::pair<const char*, int> files[] = {{"tax_return_2023.pdf", 0},
                                                     {"passport_scan.png", 5},
                                                     {"quarterly-report-final-draft-v2", 3}};
        for (const auto& [name, limit] : files) {
            std::ofstream(drive / name) << "contents of " << name;
            made.push_back(encrypt_file(drive / name, "pw", id, limit));
        }
        // Plain text under the container suffix, so the scan finds a file named as a container
        // that is not one; this is the scene's damaged file.
        std::ofstream(drive / "holiday.zip.kaldren") << "cut short";
        made.push_back(drive / "holiday.zip.kaldren");
        // Two increments on made[1] raise that container's attempt counter twice, which gives the
        // analysis its locked counter.
        increment_attempt_count(made[1]);
        increment_attempt_count(made[1]);
    }
    ~DriveFiles() {
        // fs::remove returns false rather than throwing for a path that is already gone, so a file
        // the scene deleted itself does not break the teardown.
        for (const fs::path& p : made) fs::remove(p);
    }
};

// The main window a little off the screen's left edge, so that the windows
// centred over it (wider than it) stay on the screen.
std::shared_ptr<KALDRENApp> shifted_main_window(shots::Context& ctx) {
    auto app = ctx.main_window();
    // The move takes effect only once events run, hence the 100 ms wait before a modal is centred
    // over the window.
    app->parent_widget()->move(40, 0);
    ctx.wait(100);
    return app;
}

void wait_for_scan(shots::Context& ctx, const std::function<int()>& delivered) {
    // Polls at most 100 times, 20 ms apart (about 2 s in all), until the modal reports a delivered
    // scan; if none arrives, the picture shows whatever the window holds by then.
    for (int i = 0; i < 100 && delivered() == 0; ++i) ctx.wait(20);
}

}  // namespace

KALDREN_SHOT_SCENE(manage_analysis) {
    auto app = shifted_main_window(ctx);
    DriveFiles files(ctx.drive());
    // files is declared before the modal, so the containers exist when open() starts the scan and
    // are removed only after the modal is destroyed.
    UsbAnalysisModal m(*app, ctx.drive());
    m.open();
    wait_for_scan(ctx, [&] { return m.scans_delivered(); });
    ctx.shoot_modal("analysis", m.window(), [&] { m.show(); });
}

KALDREN_SHOT_SCENE(manage_analysis_empty) {
    auto app = shifted_main_window(ctx);
    // A counter is recorded for a container path that does not exist, so the folder holds counter
    // state but no container: the empty case.
    increment_attempt_count(fs::path(ctx.drive()) / "moved-away.kaldren");
    UsbAnalysisModal m(*app, ctx.drive());
    m.open();
    wait_for_scan(ctx, [&] { return m.scans_delivered(); });
    ctx.shoot_modal("analysis_empty", m.window(), [&] { m.show(); });
}

KALDREN_SHOT_SCENE(manage_cleanup) {
    auto app = shifted_main_window(ctx);
    DriveFiles files(ctx.drive());
    UsbCleanupModal m(*app, ctx.drive());
    m.open();
    wait_for_scan(ctx, [&] { return m.scans_delivered(); });
    ctx.shoot_modal("cleanup", m.window(), [&] { m.show(); });
}

KALDREN_SHOT_SCENE(manage_confirm) {
    ConfirmModal m(nullptr, QString::fromUtf8("FULL CLEAR \u2014 Are you sure?"),
                   QStringLiteral("This will permanently delete ALL .kaldren files on this USB,\n"
                                  "remove the reset password config, and clear all "
                                  "attempt-counter locks.\n\nThis action cannot be undone."),
                   C.accent_red);
    m.open();
    ctx.shoot_modal("confirm", m.window(), [&] { m.show(); });
}
