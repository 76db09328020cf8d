#include "gui/flows/usb_tool_flows.h"

#include "gui/main/services.h"

namespace kaldren {

UsbToolFlows::UsbToolFlows(AppServices& app) : app_(app) {}

// Until the flows exist their entry points do nothing.
void UsbToolFlows::usb_analysis() {}
void UsbToolFlows::usb_cleanup() {}
void UsbToolFlows::_open_analysis() {}

}  // namespace kaldren
