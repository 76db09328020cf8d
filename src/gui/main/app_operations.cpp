// Entry points of the operations whose windows and flows are built in their
// own files (encryption flows, drive analysis and clean-up, bindings and audit
// windows, backups, first-run wizard, help and about, tray icon). Until a flow
// exists its entry point does nothing.
#include "gui/main/kaldren_app.h"

namespace kaldren {

void KALDRENApp::encrypt_data() {}
void KALDRENApp::decrypt_data() {}
void KALDRENApp::verify_data() {}
void KALDRENApp::usb_analysis() {}
void KALDRENApp::usb_cleanup() {}
void KALDRENApp::_open_analysis() {}
void KALDRENApp::usb_bindings() {}
void KALDRENApp::open_audit_log() {}
void KALDRENApp::_show_backup_menu() {}
void KALDRENApp::show_about() {}
void KALDRENApp::show_help() {}
void KALDRENApp::_check_first_run() {}
void KALDRENApp::_start_tray() {}
void KALDRENApp::_drop_click() {}
void KALDRENApp::_on_drop(const QString&) {}

}  // namespace kaldren
