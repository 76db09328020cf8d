// Where the window module may be loaded from: only beside the program, and
// only when nobody else can change it or any folder above it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_home.h"
#include "window_loader.h"

using namespace kaldren;
namespace fs = std::filesystem;

TEST(WindowLoader, LooksOnlyBesideTheProgram) {
    EXPECT_EQ(window_module_candidates("/opt/k/bin"),
              (std::vector<fs::path>{"/opt/k/lib/kaldren/kaldren-window.so",
                                     "/opt/k/bin/kaldren-window.so"}));
}

TEST(WindowLoader, RefusesAModuleOthersCouldHaveChanged) {
    test::TempDir dir;  // below /tmp: a shared folder with the sticky bit
    const fs::path base = fs::canonical(dir.path());
    fs::create_directories(base / "app");
    ::chmod((base / "app").c_str(), 0755);
    const fs::path module = base / "app" / WINDOW_MODULE_NAME;
    std::ofstream(module) << "module";
    ::chmod(module.c_str(), 0644);
    EXPECT_EQ(untrusted_reason(module), "");

    struct Case {
        const char* what;
        fs::path path;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"module writable by others", module, 0666, "can be changed by other users"},
        {"module writable by its group", module, 0664, "can be changed by other users"},
        {"folder writable by others", base / "app", 0777, "can be changed by other users"},
        {"shared folder without the sticky bit", base / "app", 0773,
         "can be changed by other users"},
    };
    for (const Case& c : cases) {
        struct stat before {};
        ASSERT_EQ(::stat(c.path.c_str(), &before), 0);
        ::chmod(c.path.c_str(), c.mode);
        const std::string why = untrusted_reason(module);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find(c.path.string()), std::string::npos) << c.what << ": " << why;
        ::chmod(c.path.c_str(), before.st_mode & 07777);
    }
    EXPECT_EQ(untrusted_reason(module), "");

    // Not a file at all, or missing.
    EXPECT_NE(untrusted_reason(base / "app").find("is not a regular file"), std::string::npos);
    EXPECT_NE(untrusted_reason(base / "none.so").find("No such file"), std::string::npos);
}
