#include "gui/flows/drop_flows.h"

#include "gui/flows/operation_flows.h"
#include "gui/main/services.h"

namespace kaldren {

DropFlows::DropFlows(AppServices& app, OperationFlows& operations)
    : app_(app), operations_(operations) {}

// Until the flows exist their entry points do nothing.
void DropFlows::_drop_click() {}
void DropFlows::_on_drop(const QString&) {}

}  // namespace kaldren
