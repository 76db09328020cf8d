#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "core/paths.h"
#include "entry.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;

class Entry : public test::TempHome {
  protected:
    // Builds a null-terminated argv pointing into args, which lives until run_entry returns; argc
    // leaves out the terminator.
    int run(std::vector<std::string> args, const FrontEnds& fe) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return run_entry(static_cast<int>(args.size()), argv.data(), fe);
    }
};

TEST_F(Entry, ArgumentsGoToTheCommandLineAndItsStatusIsKept) {
    int cli_calls = 0, gui_calls = 0;
    FrontEnds fe{[&](int, char**) { return ++cli_calls, 2; },
                 [&](int, char**) { return ++gui_calls, 0; }};
    EXPECT_EQ(run({"kaldren", "status"}, fe), 2);
    EXPECT_EQ(cli_calls, 1);
    EXPECT_EQ(gui_calls, 0);
    // Start-up makes these folders even when the command line, not the window, runs.
    EXPECT_TRUE(fs::is_directory(ATTEMPTS_DIR));
    EXPECT_TRUE(fs::is_directory(BACKUP_DIR));
}

TEST_F(Entry, NoArgumentsOpenTheWindow) {
    int gui_calls = 0;
    FrontEnds fe{[](int, char**) { return 1; }, [&](int, char**) { return ++gui_calls, 0; }};
    EXPECT_EQ(run({"kaldren"}, fe), 0);
    EXPECT_EQ(gui_calls, 1);
}

TEST_F(Entry, ErrorsEscapingAFrontEndEndWithStatusOne) {
    FrontEnds fe{[](int, char**) -> int { throw std::runtime_error("boom"); },
                 [](int, char**) -> int { throw std::runtime_error("window broke"); }};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"kaldren", "x"}, fe), 1);
    // The command-line error is printed bare, the window's with a "[KALDREN FATAL]" prefix.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "boom\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"kaldren"}, fe), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[KALDREN FATAL] window broke\n");
}

TEST_F(Entry, UncreatableConfigFolderStopsStartUp) {
    std::ofstream(home() / ".kaldren") << "a file, not a folder";
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"kaldren", "status"}, {}), 1);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}
