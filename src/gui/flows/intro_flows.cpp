#include "gui/flows/intro_flows.h"

#include "gui/main/services.h"

namespace kaldren {

IntroFlows::IntroFlows(AppServices& app) : app_(app) {}

// Until the windows exist their entry points do nothing.
void IntroFlows::show_about() {}
void IntroFlows::show_help() {}
void IntroFlows::_check_first_run() {}

}  // namespace kaldren
