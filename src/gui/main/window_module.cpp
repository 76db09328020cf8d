// The window module's only door: the program loads this module when it is
// started without arguments and calls the function below. Nothing may
// escape it as an exception, so a failure comes back as text.
#include <cstring>
#include <exception>

#include "gui/main/run_window.h"

extern "C" __attribute__((visibility("default"))) int kaldren_window_main_v1(int argc, char** argv,
                                                                             char* error,
                                                                             unsigned long size) {
    auto fail = [&](const char* what) {
        if (size == 0) return -1;
        std::strncpy(error, what, size - 1);
        error[size - 1] = '\0';
        return -1;
    };
    try {
        return kaldren::run_main_window(argc, argv);
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unknown error");
    }
}
