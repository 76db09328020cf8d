// The bound-drive list (the scenes' drive connected, a second binding
// offline) and the audit log with a failed and a tampered line.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/audit_log.h"
#include "core/paths.h"
#include "gui/manage/audit_log_modal.h"
#include "gui/manage/usb_bindings_modal.h"
#include "gui/shots/dialog_shot.h"
#include "support/temp_home.h"
#include "usb/bindings.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(manage_bindings) {
    test::TempDir spare;  // a drive bound once, not plugged in now
    save_usb_config(ctx.drive());
    save_usb_config(spare.path().string());
    UsbBindingsModal m(nullptr);
    shots::shoot_dialog<UsbBindingsModal>(ctx, "bindings", m);
}

KALDREN_SHOT_SCENE(manage_audit_log) {
    const std::string id(64, 'a');
    audit_log("STARTUP", "KALDREN", "OK", id);
    audit_log("ENCRYPT", "tax_return_2023.pdf", "OK", id, "AES-256-GCM");
    audit_log("DECRYPT", "holiday_photos_summer_2024_selection.zip.kaldren", "FAIL", id);
    audit_log("DECRYPT", "tax_return_2023.pdf.kaldren", "OK", id);
    audit_log("VERIFY", "contract_signed.docx.kaldren", "OK", id);
    audit_log("BACKUP_CREATE", "Documents", "OK", {}, "12 files");
    // Someone edits a line after the fact.
    std::ifstream in(AUDIT_LOG_FILE, std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    in.close();
    log.replace(log.find("tax_return_2023.pdf|"), 3, "TAX");
    std::ofstream(AUDIT_LOG_FILE, std::ios::binary | std::ios::trunc) << log;
    AuditLogModal m(nullptr);
    shots::shoot_dialog<AuditLogModal>(ctx, "audit_log", m);
}
