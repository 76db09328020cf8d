#include "gui/flows/backup_flows.h"

#include "gui/main/services.h"

namespace kaldren {

BackupFlows::BackupFlows(AppServices& app) : app_(app) {}

// Until the flows exist their entry points do nothing.
void BackupFlows::_show_backup_menu(QWidget*) {}
void BackupFlows::backup_create() {}
void BackupFlows::backup_restore() {}
void BackupFlows::backup_manage() {}

}  // namespace kaldren
