#include "gui/flows/intro_flows.h"

#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "gui/intro/first_run_wizard.h"
#include "gui/intro/help_modal.h"
#include "gui/intro/info_modal.h"
#include "gui/main/services.h"
#include "usb/drives.h"

namespace kaldren {

namespace {

// Whether a bindings file is there. A file that cannot even be examined is
// taken as there: the wizard is for a first start, not for a broken one.
bool bindings_file_present() {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(KEY_FILE, ec);
    if (ec) return ec != std::errc::no_such_file_or_directory;
    return st.type() != std::filesystem::file_type::not_found;
}

}  // namespace

IntroFlows::IntroFlows(AppServices& app) : app_(app) {}

void IntroFlows::show_about() {
    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    InfoModal(parent).show();
}

void IntroFlows::show_help() {
    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    HelpModal(parent).show();
}

void IntroFlows::_check_first_run() {
    QWidget* parent = app_.parent_widget();
    if (!parent || bindings_file_present()) return;
    QStringList drives;
    for (const std::string& d : list_usb_drives()) drives << QString::fromStdString(d);
    const std::optional<bool> done = FirstRunWizard(parent, drives).show();
    if (!done.value_or(false)) return;
    app_.refresh_usb_list();
    app_._refresh_stats();
    app_._log(QStringLiteral("Setup complete. Ready to encrypt."), LogLevel::Success);
}

}  // namespace kaldren
