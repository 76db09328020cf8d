/*
 * Opens the bindings window and the audit log window from local objects, each with a dim console
 * line: after show() returns for the bindings, before the audit log opens.
 */
#include "gui/flows/record_flows.h"

#include "gui/main/services.h"
#include "gui/manage/audit_log_modal.h"
#include "gui/manage/usb_bindings_modal.h"

namespace kaldren {

RecordFlows::RecordFlows(AppServices& app) : app_(app) {}

void RecordFlows::usb_bindings() {
    UsbBindingsModal modal(app_.parent_widget());
    modal.show();
    app_._log(QStringLiteral("USB Bindings reviewed."), LogLevel::Dim);
}

void RecordFlows::open_audit_log() {
    app_._log(QString::fromUtf8("Opening audit log\u2026"), LogLevel::Dim);
    AuditLogModal modal(app_.parent_widget());
    modal.show();
}

}  // namespace kaldren
