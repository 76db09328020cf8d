// The operation flows on the main window: the drop zone hovered, the console
// and toast after an encryption, a batch with per-file failures, and the
// batch limit's alert.
#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include <QAbstractButton>

#include "core/secret.h"
#include "engine/file_ops.h"
#include "gui/dialogs/secret_entry.h"
#include "gui/main/kaldren_app.h"
#include "gui/shots/shots.h"
#include "gui/theme/canvas.h"
#include "gui/theme/kal_modal.h"
#include "gui/theme/ui_script.h"
#include "gui/theme/workers.h"
#include "usb/bindings.h"

namespace fs = std::filesystem;

namespace {

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Waits until the workers are done and what they posted has shown.
void settle(kaldren::shots::Context& ctx) {
    for (int i = 0; i < 300 && kaldren::running_workers() > 0; ++i) ctx.wait(20);
    ctx.wait(700);
}

}  // namespace

KALDREN_SHOT_SCENE(flows_drop_hover) {
    auto app = ctx.main_window();
    app->_drop_hover(true);
    ctx.wait(100);
    ctx.save("flows_drop_hover", app->parent_widget());
}

// A cascade encryption with a limit and a duress password: its console
// lines, the statistics and the toast.
KALDREN_SHOT_SCENE(flows_encrypted) {
    kaldren::save_usb_config(ctx.drive());
    auto app = ctx.main_window();
    const fs::path file = fs::path(ctx.drive()) / "report.pdf";
    write_text(file, std::string(3000, 'r'));
    app->_log(QString::fromUtf8("Duress password set \u2014 dual-slot encryption enabled."),
              kaldren::LogLevel::Success);
    app->_run_encrypt(QString::fromStdString(file.string()), kaldren::load_usb_id().value_or(""),
                      kaldren::SecretString("pw"), 3LL, kaldren::SecretString("decoy"), nullptr,
                      kaldren::CIPHER_CASCADE);
    settle(ctx);
    ctx.save("flows_encrypted", app->parent_widget());
    fs::remove(fs::path(ctx.drive()) / "report.pdf.kaldren");
}

// Three containers dropped, one of them under another password: the batch's
// summary and its warning line.
KALDREN_SHOT_SCENE(flows_batch) {
    kaldren::save_usb_config(ctx.drive());
    const std::string id = kaldren::load_usb_id().value_or("");
    auto app = ctx.main_window();
    QStringList dropped;
    for (const char* name : {"notes.txt", "plan.odt", "keys.txt"}) {
        const fs::path p = fs::path(ctx.drive()) / name;
        write_text(p, "content");
        dropped << QString::fromStdString(
            kaldren::encrypt_file(p, name == std::string("keys.txt") ? "other" : "pw", id, 0)
                .string());
    }
    kaldren::ui_script::answer_modal([](kaldren::KalModalBase& m) {
        m.window()->findChild<kaldren::SecretEntry*>("pw_entry")->setText("pw");
        m.window()->findChild<QAbstractButton*>("btn_confirm")->click();
    });
    app->_on_drop(kaldren::DropPayload{dropped, kaldren::drop_text(dropped)});
    settle(ctx);
    ctx.save("flows_batch", app->parent_widget());
    for (const char* name : {"notes.txt", "plan.odt", "keys.txt.kaldren"})
        fs::remove(fs::path(ctx.drive()) / name);
}

// More than 100 files in one drop.
KALDREN_SHOT_SCENE(flows_batch_limit) {
    kaldren::save_usb_config(ctx.drive());
    auto app = ctx.main_window();
    const fs::path dir = fs::path(ctx.drive()) / "photos";
    fs::create_directories(dir);
    QStringList dropped;
    for (int i = 0; i < 140; ++i) {
        const fs::path p = dir / ("img_" + std::to_string(i) + ".jpg");
        write_text(p, "");
        dropped << QString::fromStdString(p.string());
    }
    ctx.shoot_modal("flows_batch_limit", app->parent_widget(), [&] {
        app->_on_drop(kaldren::DropPayload{dropped, kaldren::drop_text(dropped)});
    });
    fs::remove_all(dir);
}
