#pragma once

namespace kaldren {

// Builds the main window and runs the event loop until it closes.
int run_main_window(int argc, char** argv);

}  // namespace kaldren
