#include "cli/cli.h"
#include "entry.h"
#ifdef KALDREN_HAVE_GUI
#include "gui/main/run_window.h"
#endif

int main(int argc, char** argv) {
    kaldren::keep_secrets_out_of_dumps();
    kaldren::FrontEnds fe;
    fe.cli = kaldren::_cli_run;
#ifdef KALDREN_HAVE_GUI
    fe.gui = kaldren::run_main_window;
#endif
    return kaldren::run_entry(argc, argv, fe);
}
