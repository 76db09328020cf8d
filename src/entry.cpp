#include "entry.h"

#include <exception>
#include <iostream>
#include <stdexcept>

#include "access/cooldown.h"
#include "core/paths.h"

namespace kaldren {

int run_entry(int argc, char** argv, const FrontEnds& front_ends) {
    try {
        _ensure_dirs();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    _load_brute_state();

    if (argc > 1) {
        try {
            return front_ends.cli ? front_ends.cli(argc, argv) : 0;
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
            return 1;
        }
    }
    try {
        if (!front_ends.gui)
            throw std::runtime_error(
                "This build has no window. Use the command line instead, for example: kaldren "
                "status");
        front_ends.gui(argc, argv);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "[KALDREN FATAL] " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace kaldren
