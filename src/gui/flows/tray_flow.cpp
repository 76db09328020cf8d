#include "gui/flows/tray_flow.h"

#include "gui/main/services.h"

namespace kaldren {

TrayFlow::TrayFlow(AppServices& app) : app_(app) {}

// Until the tray exists this does nothing.
void TrayFlow::_start_tray() {}

}  // namespace kaldren
