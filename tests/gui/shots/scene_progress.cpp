// The progress window over the main window: a folder half-way through, and
// the same run complete with its summary line.
#include <QWidget>

#include <atomic>
#include <string>

#include "gui/dialogs/progress_modal.h"
#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"

namespace {

// Reports of a 12-file folder, one file every 1.6 s, fed on a made-up clock
// so that the picture shows a steady rate and estimate.
void feed_files(kaldren::shots::Context& ctx, kaldren::ProgressModal& p, std::atomic<double>& now,
                int up_to) {
    static const char* const names[12] = {"tax_return_2023.pdf",
                                          "passport_scan.png",
                                          "contract_signed.docx",
                                          "holiday_01.jpg",
                                          "holiday_02.jpg",
                                          "budget.xlsx",
                                          "notes.md",
                                          "keys_backup.txt",
                                          "family_tree.ged",
                                          "thesis_final.tex",
                                          "invoice_0042.pdf",
                                          "archive.zip"};
    for (int i = 0; i < up_to; ++i) {
        p.update(i, 12, names[i]);
        ctx.wait(5);  // applied at this moment of the made-up clock
        now = now + 1.6;
    }
}

}  // namespace

KALDREN_SHOT_SCENE(progress) {
    auto app = ctx.main_window();
    std::atomic<double> now{1'700'000'000.0};
    {
        kaldren::ProgressModal p(app->parent_widget(), "ENCRYPTING FOLDER",
                                 [&] { return now.load(); });
        feed_files(ctx, p, now, 6);
        ctx.wait(400);
        ctx.save("progress_running", app->parent_widget());
        p.close();
    }
    {
        now = 1'700'000'000.0;
        kaldren::ProgressModal p(app->parent_widget(), "DECRYPTING FOLDER",
                                 [&] { return now.load(); });
        feed_files(ctx, p, now, 11);
        p.update(12, 12, "archive.zip");  // a named final report: the summary style
        ctx.wait(400);
        ctx.save("progress_complete", app->parent_widget());
        p.close();
    }
}
