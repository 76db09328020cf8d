// Copies of the program that try the same container at the same time share
// its attempt limit and the cooldown: together they get exactly the guesses
// the limit allows, and every failure is counted once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "access/attempts.h"
#include "core/audit_log.h"
#include "core/file_io.h"
#include "core/file_lock.h"
#include "core/paths.h"
#include "support/mounts.h"
#include "support/run_program.h"
#include "support/running_program.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;
using kaldren::test::ProgramRun;
using kaldren::test::RunningProgram;

namespace {

const std::string kBlocked =
    "[×] ACCESS BLOCKED: Maximum attempts (3) exceeded.\nFurther decryption attempts are "
    "blocked.\n";
std::string remaining(int n) {
    return "[×] Authentication failed: Authentication failed.\nAttempts remaining: " +
           std::to_string(n) + " / 3\n";
}

class ParallelAttempts : public test::TempHome {};

}  // namespace

TEST_F(ParallelAttempts, EightWrongDecryptsGetExactlyTheLimitsGuesses) {
    test::TmpfsMount drive("8m");
    if (!drive.ok()) GTEST_SKIP() << "real-drive test skipped: " << drive.reason();
    const std::string usb = drive.path().string();
    const fs::path plain = drive.path() / "ledger.txt";
    std::ofstream(plain) << "the numbers";
    ProgramRun r =
        test::run_program(KALDREN_BINARY, {"encrypt", plain, "--usb", usb, "--attempts", "3"},
                          "right\nright\n", home());
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path container = plain.string() + ".kaldren";
    const std::vector<std::uint8_t> original = test::read_bytes(container);

    // Every copy is started and waits at its password prompt, past the
    // cooldown check, before any of them is answered.
    constexpr int kCopies = 8;
    std::vector<std::unique_ptr<RunningProgram>> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(std::make_unique<RunningProgram>(
            KALDREN_BINARY, std::vector<std::string>{"decrypt", container, "--usb", usb}, home()));
    }
    for (auto& c : copies)
        ASSERT_TRUE(c->wait_until_reading_input(std::chrono::seconds(20)))
            << "a copy never reached its password prompt";
    for (int i = 0; i < kCopies; ++i) copies[i]->send_input("wrong-" + std::to_string(i) + "\n");
    std::vector<std::string> errs;
    for (auto& c : copies) {
        const ProgramRun run = c->collect();
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        errs.push_back(run.err);
    }

    // Two guesses report what is left, the third blocks, the rest are refused
    // without a guess.
    EXPECT_EQ(std::count(errs.begin(), errs.end(), remaining(2)), 1);
    EXPECT_EQ(std::count(errs.begin(), errs.end(), remaining(1)), 1);
    EXPECT_EQ(std::count(errs.begin(), errs.end(), kBlocked), kCopies - 2);

    // Exactly three keys were derived and tried: three failed decryptions in
    // the audit log, a slot of 3, a cooldown count of 3.
    const std::vector<AuditEntry> log = load_audit_log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const AuditEntry& e) {
                                return e.operation == "DECRYPT" && e.result == "FAIL" && e.valid;
                            }),
              3);
    EXPECT_EQ(read_text_file(_attempt_slot(container)), "3");
    EXPECT_EQ(nlohmann::json::parse(read_text_file(BRUTE_STATE_FILE))["fail_count"].get<int>(), 3);

    EXPECT_EQ(test::read_bytes(container), original);
    EXPECT_FALSE(fs::exists(plain));

    // The locks are private files in a private folder.
    struct stat st {};
    ASSERT_EQ(::stat(lock_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const std::string& name :
         {attempt_lock_name(container), std::string("brute_state.lock")}) {
        ASSERT_EQ(::lstat((lock_dir() / name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
}
