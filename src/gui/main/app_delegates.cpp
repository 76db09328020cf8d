// The operations behind the buttons, handed to the flows that own them.
#include <QPushButton>
#include "gui/flows/backup_flows.h"
#include "gui/flows/drop_flows.h"
#include "gui/flows/intro_flows.h"
#include "gui/flows/operation_flows.h"
#include "gui/flows/record_flows.h"
#include "gui/flows/tray_flow.h"
#include "gui/flows/usb_tool_flows.h"

#include "gui/main/kaldren_app.h"

namespace kaldren {

// Each of these one-line methods forwards to the flow object that owns the work, so the buttons
// built in _button_row, _usb_card and _top_bar, which connect to KALDRENApp members, reach the
// flows' code.
void KALDRENApp::encrypt_data() {
    operations_->encrypt_data();
}
void KALDRENApp::decrypt_data() {
    operations_->decrypt_data();
}
void KALDRENApp::verify_data() {
    operations_->verify_data();
}
// The arguments pass through unchanged; the optional passwords and the duress password are moved
// on rather than copied, so this call makes no second copy of the secret strings.
void KALDRENApp::_run_encrypt(const QString& path, const std::string& usb_id,
                              std::optional<SecretString> password,
                              std::optional<long long> max_attempts,
                              std::optional<SecretString> duress_password,
                              std::shared_ptr<const Bytes> duress_data, int cipher_id) {
    operations_->_run_encrypt(path, usb_id, std::move(password), max_attempts,
                              std::move(duress_password), std::move(duress_data), cipher_id);
}
void KALDRENApp::_run_decrypt(const QString& path, const std::string& usb_id,
                              std::optional<SecretString> password) {
    operations_->_run_decrypt(path, usb_id, std::move(password));
}
// The USB tool buttons (ANALYSIS, CLEANUP) end here; BINDINGS and AUDIT LOG go to the records flow
// below.
void KALDRENApp::usb_analysis() {
    usb_tools_->usb_analysis();
}
void KALDRENApp::usb_cleanup() {
    usb_tools_->usb_cleanup();
}
void KALDRENApp::_open_analysis() {
    usb_tools_->_open_analysis();
}
void KALDRENApp::usb_bindings() {
    records_->usb_bindings();
}
void KALDRENApp::open_audit_log() {
    records_->open_audit_log();
}
// Hands over the BACKUP button that _top_bar stored in _backup_btn, so the backup flow gets the
// widget its menu belongs to.
void KALDRENApp::_show_backup_menu() {
    backups_->_show_backup_menu(_backup_btn.data());
}
void KALDRENApp::show_about() {
    intro_->show_about();
}
void KALDRENApp::show_help() {
    intro_->show_help();
}
void KALDRENApp::_check_first_run() {
    intro_->_check_first_run();
}
void KALDRENApp::_start_tray() {
    tray_->_start_tray();
}
// Connected to the drop zone's clicked signal in _build_ui.
void KALDRENApp::_drop_click() {
    drops_->_drop_click();
}
// Reached only through the canvas's dropped_payload signal, which _build_ui connects only when DND
// is set.
void KALDRENApp::_on_drop(const DropPayload& drop) {
    _drop_hover(false);  // the zone returns to its idle look first
    drops_->_on_drop(drop);
}

}  // namespace kaldren
