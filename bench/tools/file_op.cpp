// Runs one file operation of the engine on one file, for timing whole
// operations per cipher with /usr/bin/time (the command line offers only
// AES-256-GCM). State files go to a temporary folder.
//   kaldren_file_op encrypt <cipher 0|1|2> <decoy 0|1> <file>
//   kaldren_file_op verify|decrypt <container>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/paths.h"
#include "engine/file_ops.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s encrypt CIPHER DECOY FILE | verify|decrypt FILE\n",
                     argv[0]);
        return 2;
    }
    char tmpl[] = "/tmp/kaldren-fileop-XXXXXX";
    const std::filesystem::path state = ::mkdtemp(tmpl);
    kaldren::init_paths(state, state);
    const std::string usb(64, 'f'), op = argv[1];
    int rc = 0;
    try {
        if (op == "encrypt" && argc == 5) {
            std::optional<std::string> duress;
            if (std::atoi(argv[3])) duress = "duress";
            kaldren::encrypt_file(argv[4], "bench password", usb, 0, duress, {},
                                  std::atoi(argv[2]));
        } else if (op == "verify") {
            rc = kaldren::verify_file(argv[2], "bench password", usb).ok ? 0 : 1;
        } else if (op == "decrypt") {
            kaldren::decrypt_file(argv[2], "bench password", usb);
        } else {
            rc = 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    std::filesystem::remove_all(state);
    return rc;
}
