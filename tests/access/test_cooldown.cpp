/*
 * Tests for the program-wide failure count and its cooldown. These cover the table of waits per
 * count, timing against a hand-moved clock, and the JSON state file. They check how the file is
 * written, read back at start-up and combined with other threads and processes. The fixture fixes
 * the clock to a member the tests advance. set_memory writes the in-memory count and time under
 * `_brute_lock`, so a test can start from any state.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "access/cooldown.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "entry.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

// A fresh program state with a clock the test moves by hand.
class Cooldown : public test::TempHome {
  protected:
    // Every call to the cooldown clock returns the current value of now_, so a test moves time by
    // assigning to now_.
    void SetUp() override {
        TempHome::SetUp();
        brute_reset_memory();
        set_cooldown_clock([this] { return now_; });
    }
    void TearDown() override {
        set_cooldown_clock(nullptr);
        brute_reset_memory();
        TempHome::TearDown();
    }
    // The count and time are written together under the same lock that the code under test uses
    // for them.
    void set_memory(long long count, double ts) {
        std::lock_guard lock(_brute_lock);
        _brute_fail_count = count;
        _brute_fail_ts = ts;
    }
    // Writes raw text as the state file, including invalid or partial JSON, to test loading.
    void write_state(const std::string& text) {
        fs::create_directories(CONFIG_DIR);
        std::ofstream(BRUTE_STATE_FILE, std::ios::binary) << text;
    }
    std::string state_text() { return read_text_file(BRUTE_STATE_FILE); }

    // Start time of each test. Tests that move it do so by plain arithmetic.
    double now_ = 1'700'000'000.0;
};

}  // namespace

// Wait per failure count, in seconds. Zero or negative counts wait nothing. Counts 1 to 3 wait 5,
// 20 and 40. From 4 on, the values fit 60 * (n - 3): 5 gives 120, 10 gives 420 and 43202 gives
// 2591940. From 43203 on, the wait is capped at 2592000 s, which is 30 days.
TEST(CooldownTable, WaitPerFailureCount) {
    const struct {
        long long n;
        double seconds;
    } cases[] = {
        {LLONG_MIN, 0},   {-1, 0},
        {0, 0},           {1, 5},
        {2, 20},          {3, 40},
        {4, 60},          {5, 120},
        {10, 420},        {43202, 2591940},
        {43203, 2592000}, {43204, 2592000},
        {50000, 2592000}, {LLONG_MAX, 2592000},
    };
    // The LLONG_MIN and LLONG_MAX cases catch overflow in the table arithmetic.
    for (const auto& c : cases) EXPECT_EQ(_cooldown_for_count(c.n), c.seconds) << "n=" << c.n;
}

// The remaining wait is the cooldown for the current count minus the time since the last failure,
// never below 0. After one failure at t, 3.5 s later gives 5 - 3.5 = 1.5, and 5 s later gives 0.
TEST_F(Cooldown, FirstFailureWaitsFiveSecondsThenNothing) {
    EXPECT_EQ(brute_remaining(), 0.0);
    brute_mark_fail();
    EXPECT_EQ(brute_fail_count(), 1);
    EXPECT_EQ(brute_remaining(), 5.0);
    // EXPECT_DOUBLE_EQ is used here because 5 - 3.5 is compared after floating-point arithmetic.
    now_ += 3.5;
    EXPECT_DOUBLE_EQ(brute_remaining(), 1.5);
    now_ += 1.5;
    EXPECT_EQ(brute_remaining(), 0.0);
    now_ += 1000;
    EXPECT_EQ(brute_remaining(), 0.0);
    // Time alone does not lower the count: the next failure waits longer.
    brute_mark_fail();
    // The count is still 1 after 1005 s, so the second failure waits the full 20 s for count 2.
    EXPECT_EQ(brute_remaining(), 20.0);
}

// Four failures give 60 s. A success clears the count and the time, so the next failure starts
// again at 5 s.
TEST_F(Cooldown, FourFailuresWaitAMinuteAndSuccessStartsOver) {
    for (int i = 0; i < 4; ++i) brute_mark_fail();
    EXPECT_EQ(brute_remaining(), 60.0);
    brute_mark_success();
    EXPECT_EQ(brute_fail_count(), 0);
    EXPECT_EQ(brute_last_fail_ts(), 0.0);
    EXPECT_EQ(brute_remaining(), 0.0);
    brute_mark_fail();
    EXPECT_EQ(brute_remaining(), 5.0);
}

TEST_F(Cooldown, LargeCountIsCappedAtThirtyDays) {
    // Starting at 49999, one more failure gives 50000. That is past the cap, so the wait is
    // 2592000.
    set_memory(49'999, 0.0);
    brute_mark_fail();
    EXPECT_EQ(brute_fail_count(), 50'000);
    EXPECT_EQ(brute_remaining(), 2'592'000.0);
}

// A stored failure time later than now would give a negative elapsed time. The remaining wait is
// still limited to the cooldown for the count: 5 s for count 1.
TEST_F(Cooldown, StoredTimeInTheFutureNeverStretchesTheWait) {
    set_memory(1, now_ + 86'400);  // the clock was set back a day
    EXPECT_EQ(brute_remaining(), 5.0);
}

// The state line has a fixed key order and spacing. A timestamp with no fraction is still written
// with ".0".
TEST_F(Cooldown, StateFileTextAfterFailureAndSuccess) {
    now_ = 1'700'000'000.25;
    brute_mark_fail();
    EXPECT_EQ(state_text(), R"({"fail_count": 1, "last_fail_ts": 1700000000.25})");
    now_ = 1'700'000'100.0;
    brute_mark_fail();
    EXPECT_EQ(state_text(), R"({"fail_count": 2, "last_fail_ts": 1700000100.0})");
    brute_mark_success();
    EXPECT_EQ(state_text(), R"({"fail_count": 0, "last_fail_ts": 0.0})");
}

// A file stands where CONFIG_DIR should be, so the state cannot be saved. Marking must not throw,
// and the in-memory count still drives the wait.
TEST_F(Cooldown, FailureIsMarkedInMemoryWhenTheStateCannotBeWritten) {
    // A file where the configuration folder should be: nothing can be saved.
    std::ofstream(CONFIG_DIR) << "not a folder";
    EXPECT_NO_THROW(brute_mark_fail());
    EXPECT_EQ(brute_remaining(), 5.0);
    EXPECT_NO_THROW(brute_mark_success());
    EXPECT_EQ(brute_remaining(), 0.0);
}

// Three failures give 40 s. After 10 s and a simulated restart, memory is empty (wait 0). Loading
// the file restores count 3 and last time t, giving 40 - 10 = 30.
TEST_F(Cooldown, RestartKeepsTheRemainingWait) {
    for (int i = 0; i < 3; ++i) brute_mark_fail();  // 40 s
    now_ += 10;
    brute_reset_memory();  // a new start of the program
    EXPECT_EQ(brute_remaining(), 0.0);
    _load_brute_state();
    EXPECT_EQ(brute_fail_count(), 3);
    EXPECT_DOUBLE_EQ(brute_remaining(), 30.0);
}

// run_entry loads the stored state before running the "status" front end, which here does nothing
// and returns 0. With count 4 the wait is 60 s. The failure was 10 s before now_, leaving 50.
TEST_F(Cooldown, StartUpLoadsTheStoredState) {
    write_state(R"({"fail_count": 4, "last_fail_ts": 1699999990.0})");
    // Both front ends are stubs returning 0, so only the start-up load is tested.
    FrontEnds fe{[](int, char**) { return 0; }, [](int, char**) { return 0; }};
    char prog[] = "kaldren", arg[] = "status";
    char* argv[] = {prog, arg, nullptr};
    EXPECT_EQ(run_entry(2, argv, fe), 0);
    EXPECT_EQ(brute_fail_count(), 4);
    EXPECT_DOUBLE_EQ(brute_remaining(), 50.0);
}

// A truncated JSON object leaves the freshly reset memory at count 0, so there is no wait.
TEST_F(Cooldown, UnparsableStateGivesCountZero) {
    write_state("{\"fail_count\": 3,");
    _load_brute_state();
    EXPECT_EQ(brute_fail_count(), 0);
    EXPECT_EQ(brute_remaining(), 0.0);
}

// A count with no time loads time 0.0. Since now_ is far past 0 plus 40 s, the wait is already
// over.
TEST_F(Cooldown, CountWithoutTimeGivesNoWait) {
    write_state(R"({"fail_count": 3})");
    _load_brute_state();
    EXPECT_EQ(brute_fail_count(), 3);
    EXPECT_EQ(brute_last_fail_ts(), 0.0);
    EXPECT_EQ(brute_remaining(), 0.0);
}

// Each load starts from a known in-memory state (count 7, time 123.0), so the
// table shows which values a load takes and which it leaves.
TEST_F(Cooldown, LoadKeepsWhatItReadBeforeABadValue) {
    // Results of the table. Anything that is not a JSON object, including a missing or empty file,
    // leaves memory alone. An object starts from 0 and 0.0 and takes each key by name, not by
    // order. A count of the wrong type leaves both old values, while a time of the wrong type
    // keeps only the old time. A fractional count is truncated (4.9 gives 4), and an overflowing
    // one clamps to LLONG_MAX.
    const struct {
        const char* file;  // nullptr: no file
        long long count;
        double ts;
    } cases[] = {
        {nullptr, 7, 123.0},
        {"", 7, 123.0},
        {"not json", 7, 123.0},
        {"[1, 2]", 7, 123.0},
        {"42", 7, 123.0},
        {"{}", 0, 0.0},
        {R"({"fail_count": 2, "last_fail_ts": 99.5})", 2, 99.5},
        {R"({"last_fail_ts": 99.5, "fail_count": 2})", 2, 99.5},
        {R"({"fail_count": 2, "last_fail_ts": 100})", 2, 100.0},
        {R"({"fail_count": 2})", 2, 0.0},
        {R"({"last_fail_ts": 50.5})", 0, 50.5},
        {R"({"fail_count": 2, "last_fail_ts": "soon"})", 2, 123.0},
        {R"({"fail_count": 2, "last_fail_ts": null})", 2, 123.0},
        {R"({"fail_count": 2, "last_fail_ts": true})", 2, 123.0},
        {R"({"fail_count": 4.9, "last_fail_ts": 10.0})", 4, 10.0},
        {R"({"fail_count": -1, "last_fail_ts": 10.0})", -1, 10.0},
        {R"({"fail_count": "5", "last_fail_ts": 10.0})", 7, 123.0},
        {R"({"fail_count": true, "last_fail_ts": 10.0})", 7, 123.0},
        {R"({"fail_count": null, "last_fail_ts": 10.0})", 7, 123.0},
        {R"({"fail_count": [1], "last_fail_ts": 10.0})", 7, 123.0},
        {R"({"fail_count": 99999999999999999999, "last_fail_ts": 10.0})", LLONG_MAX, 10.0},
    };
    // The old file is removed first, so the "no file" case really has none.
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(BRUTE_STATE_FILE, ec);
        if (c.file) write_state(c.file);
        // Memory is set after the file is written, so each load starts from count 7 and time
        // 123.0.
        set_memory(7, 123.0);
        _load_brute_state();
        const char* label = c.file ? c.file : "(no file)";
        EXPECT_EQ(brute_fail_count(), c.count) << label;
        EXPECT_EQ(brute_last_fail_ts(), c.ts) << label;
    }
}

// format_state_double gives the shortest text that reads back to the same double. It uses plain
// notation with at least one decimal from 1e-4 up to below 1e16, and exponent notation with a
// two-digit minimum exponent outside that range. Infinities and NaN are written as Infinity,
// -Infinity and NaN.
TEST(StateDouble, WrittenLikeTheStateFileAlwaysWasAndReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1234567890.5, "1234567890.5"},
        {1700000000.0, "1700000000.0"},
        {1700000000.123456, "1700000000.123456"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {1e22, "1e+22"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {5e-324, "5e-324"},
        {1e100, "1e+100"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {NAN, "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_state_double(c.value), c.text) << c.text;

    // A fixed seed makes the 20000 random bit patterns the same on every run. Each finite one must
    // read back exactly through both strtod and the JSON parser.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Infinity and NaN are skipped because their text is not a JSON number and NaN never
        // compares equal.
        if (!std::isfinite(d)) continue;
        const std::string text = format_state_double(d);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
        EXPECT_EQ(nlohmann::json::parse(text).get<double>(), d) << text;
    }
}

// A timestamp of 1e16 is written as "1e+16" in the state line, and the line must still parse as
// JSON with the same values.
TEST(StateDouble, StateLineParsesAsJson) {
    const std::string line = brute_state_text(12, 1e16);
    EXPECT_EQ(line, R"({"fail_count": 12, "last_fail_ts": 1e+16})");
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["fail_count"].get<long long>(), 12);
    EXPECT_EQ(j["last_fail_ts"].get<double>(), 1e16);
}

// Four threads each mark 25 failures. All 100 must reach both the in-memory count and the saved
// file, so no increment or write may be lost between threads.
TEST_F(Cooldown, ConcurrentFailuresAreAllCounted) {
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i) brute_mark_fail();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(brute_fail_count(), kThreads * kEach);
    EXPECT_EQ(nlohmann::json::parse(state_text())["fail_count"].get<int>(), kThreads * kEach);
}

// Other running copies of the program record their failures in the same
// file: a failure here counts on from the file, not from what this copy
// loaded at its start.
TEST_F(Cooldown, FailuresCountOnFromWhatOtherCopiesRecorded) {
    // Memory now holds 1. The file is then replaced with count 5, so the next failure must give 6,
    // showing that it counts on from the file.
    brute_mark_fail();
    write_state(R"({"fail_count": 5, "last_fail_ts": 1.0})");  // another copy meanwhile
    brute_mark_fail();
    EXPECT_EQ(brute_fail_count(), 6);
    // The saved line must equal the formatter's text for count 6 and the current time.
    EXPECT_EQ(state_text(), brute_state_text(6, now_));
    // A zero written by another copy resets the base, so the next failure here gives 1, not 7.
    write_state(R"({"fail_count": 0, "last_fail_ts": 0.0})");  // another copy succeeded
    brute_mark_fail();
    EXPECT_EQ(brute_fail_count(), 1);
}

// Four forked processes each mark 10 failures into the same state file. The file can only reach 40
// if each read-add-write is finished before another process reads.
TEST_F(Cooldown, ProcessesFailingAtOnceAreAllCounted) {
    constexpr int kProcesses = 4, kEach = 10;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p) {
        // The child leaves with _exit so that it skips the parent's test teardown and exit
        // handlers.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            brute_reset_memory();  // each a fresh start of the program
            for (int i = 0; i < kEach; ++i) brute_mark_fail();
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Only the file is checked, because each child's memory disappears when it exits.
    EXPECT_EQ(nlohmann::json::parse(state_text())["fail_count"].get<int>(), kProcesses * kEach);
}
