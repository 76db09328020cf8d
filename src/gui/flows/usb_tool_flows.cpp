/*
 * Runs the analysis and clean-up windows on the path from _require_usb_path; when no path comes
 * back the method returns with no window and no console line.
 */
#include "gui/flows/usb_tool_flows.h"

#include "gui/main/services.h"
#include "gui/manage/usb_analysis_modal.h"
#include "gui/manage/usb_cleanup_modal.h"

namespace kaldren {

UsbToolFlows::UsbToolFlows(AppServices& app) : app_(app) {}

void UsbToolFlows::usb_analysis() {
    const std::optional<std::string> path = app_._require_usb_path();
    if (!path) return;
    app_._log(QStringLiteral("USB Analysis \u2192 %1").arg(QString::fromStdString(*path)),
              LogLevel::Info);
    UsbAnalysisModal(app_, *path).show();
    app_._log(QStringLiteral("USB Analysis closed."), LogLevel::Dim);
}

// The same window as usb_analysis, without its console lines.
void UsbToolFlows::_open_analysis() {
    const std::optional<std::string> path = app_._require_usb_path();
    if (!path) return;
    UsbAnalysisModal(app_, *path).show();
}

void UsbToolFlows::usb_cleanup() {
    const std::optional<std::string> path = app_._require_usb_path();
    if (!path) return;
    app_._log(QStringLiteral("USB Cleanup \u2192 %1").arg(QString::fromStdString(*path)),
              LogLevel::Info);
    const std::optional<bool> done = UsbCleanupModal(app_, *path).show();
    // A window closed without an answer (an empty optional) counts as cancelled, just like false.
    if (done.value_or(false))
        app_._log(QStringLiteral("USB Cleanup completed."), LogLevel::Success);
    else
        app_._log(QStringLiteral("USB Cleanup cancelled."), LogLevel::Dim);
}

}  // namespace kaldren
