#pragma once
// A hook for the screenshot script only: with KALDREN_DEMO set, the window
// performs one visible step by itself shortly after start-up, so that the
// script can photograph it without a person at the controls.
//   KALDREN_DEMO=start  nothing more than start-up
//   KALDREN_DEMO=bind   presses SET SECURE USB DRIVE
//   KALDREN_DEMO=alert  runs the drive guard, which shows its alert
// KALDREN_DEMO_DRIVE=<path> first selects that drive when it is listed.
// Each is something the user can do with a click or two; nothing else is possible.
namespace kaldren {

class KALDRENApp;

void schedule_demo_step(KALDRENApp& app);

}  // namespace kaldren
