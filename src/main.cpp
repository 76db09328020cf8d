#include "cli/cli.h"
#include "entry.h"
#include "window_loader.h"

int main(int argc, char** argv) {
    kaldren::keep_secrets_out_of_dumps();
    kaldren::FrontEnds fe;
    fe.cli = kaldren::_cli_run;
    // The window is a module loaded only when it is wanted: the command line
    // never maps the widget toolkit.
    fe.gui = kaldren::run_window_module;
    return kaldren::run_entry(argc, argv, fe);
}
