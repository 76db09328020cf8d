#include "gui/flows/record_flows.h"

#include "gui/main/services.h"

namespace kaldren {

RecordFlows::RecordFlows(AppServices& app) : app_(app) {}

// Until the flows exist their entry points do nothing.
void RecordFlows::usb_bindings() {}
void RecordFlows::open_audit_log() {}

}  // namespace kaldren
