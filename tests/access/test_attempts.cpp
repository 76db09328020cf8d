/*
 * Tests for the per-container attempt counter and how it drives `_attempt_decrypt_with_tracking`.
 * A counter file is kept under ATTEMPTS_DIR, named from a digest of the container's resolved path,
 * and is guarded by a lock file in lock_dir(). A failed guess raises the counter and the
 * program-wide failure count. Reaching the container's limit blocks even the right password. A
 * success, with either the real or the duress password, removes the counter, its lock and the
 * failure count. The fixture fixes the cooldown clock and clears the in-memory failure state
 * before and after each test, so every test starts from zero failures.
 */
#include <grp.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <fstream>
#include <functional>
#include <string>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_lock.h"
#include "core/paths.h"
#include "engine/file_ops.h"
#include "support/independent_digest.h"
#include "support/temp_home.h"
#include "support/unprivileged.h"

using namespace kaldren;
namespace fs = std::filesystem;

using kaldren::test::independent_sha256_hex;
using kaldren::test::run_unprivileged;

namespace {

// A USB identity of 64 characters, passed with every encryption and decryption in this file.
const std::string kUsb(64, 'a');
// Expected message once a container with limit 3 is blocked, whether by the third wrong guess or
// by any later try.
const std::string kBlocked3 =
    "Maximum attempts (3) exceeded.\nFurther decryption attempts are blocked.";
// Message for a failed decryption of a container with no limit. The attempt counter adds nothing
// to it.
const std::string kAuthFailed = "Authentication failed.\nWrong password or unauthorised USB drive.";

// Resolves links, "." and ".." through the C library. This lets the expected slot name be worked
// out independently of the code under test.
std::string realpath_of(const fs::path& p) {
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf)) throw std::runtime_error("realpath failed");
    return buf;
}

// Each test runs in its own temporary home with a fixed cooldown clock. Saved timestamps are
// therefore always 1700000000.0, and the remaining wait never runs out between calls.
class Attempts : public test::TempHome {
  protected:
    // The failure memory is cleared after the temporary home is set up, so no count carries over
    // from an earlier test.
    void SetUp() override {
        TempHome::SetUp();
        brute_reset_memory();
        set_cooldown_clock([] { return 1'700'000'000.0; });
    }
    // The clock hook is removed and the memory is cleared before the home goes away, so later
    // tests see the default clock.
    void TearDown() override {
        set_cooldown_clock(nullptr);
        brute_reset_memory();
        TempHome::TearDown();
    }

    // A container of `content` with the given limit, in the work folder.
    fs::path make_container(const std::string& name, long long limit,
                            const std::string& content = "secret content",
                            const std::optional<std::string>& duress = std::nullopt,
                            const std::string& decoy = "") {
        // The plaintext is written beside the future container. It is always encrypted with the
        // password "right" and the fixed USB identity, and an empty decoy is passed as zero bytes.
        const fs::path plain = work_.path() / name;
        std::ofstream(plain, std::ios::binary) << content;
        std::vector<std::uint8_t> decoy_bytes(decoy.begin(), decoy.end());
        return encrypt_file(plain, "right", kUsb, limit, duress, decoy_bytes);
    }

    // Runs the tracked decryption and returns the kind and message of its failure.
    template <class E>
    std::string expect_failure(const fs::path& p, const std::string& password) {
        // Only the exception type E counts as the expected failure. Any other exception, or a
        // successful decryption, is recorded as a test failure and yields an empty string.
        try {
            _attempt_decrypt_with_tracking(p, password, kUsb);
        } catch (const E& e) {
            return e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected error kind: " << e.what();
            return "";
        }
        ADD_FAILURE() << "decryption succeeded";
        return "";
    }

    // Folder holding the containers. It is separate from the temporary home that holds the
    // configuration.
    test::TempDir work_;
};

}  // namespace

// The slot is ATTEMPTS_DIR plus the first 24 hex characters of the SHA-256 of the realpath. A
// link, a "." / ".." detour, or a relative spelling of the same file must all land on that one
// slot.
TEST_F(Attempts, SlotIsNamedAfterTheResolvedAbsolutePath) {
    const fs::path dir = work_.path() / "sub";
    fs::create_directories(dir);
    const fs::path file = dir / "report.txt.kaldren";
    std::ofstream(file) << "x";
    fs::create_symlink(dir, work_.path() / "link");

    // The expected name is hashed by a separate SHA-256 helper, not by the code under test.
    const std::string expected = independent_sha256_hex(realpath_of(file)).substr(0, 24);
    EXPECT_EQ(_attempt_slot(file), ATTEMPTS_DIR / expected);
    EXPECT_EQ(_attempt_slot(work_.path() / "link" / "report.txt.kaldren"), ATTEMPTS_DIR / expected);
    EXPECT_EQ(_attempt_slot(dir / "." / ".." / "sub" / "report.txt.kaldren"),
              ATTEMPTS_DIR / expected);

    // Relative to the working folder.
    const fs::path cwd = fs::current_path();
    // Relative paths resolve against the process working folder. It is restored at 108 so that
    // later tests are not affected.
    fs::current_path(dir);
    EXPECT_EQ(_attempt_slot("report.txt.kaldren"), ATTEMPTS_DIR / expected);
    EXPECT_EQ(_attempt_slot("./../sub/report.txt.kaldren"), ATTEMPTS_DIR / expected);
    fs::current_path(cwd);

    // A container that does not exist yet still has its slot.
    const std::string missing = realpath_of(dir) + "/gone.kaldren";
    // For a missing file, the expected name is the realpath of its existing parent folder plus
    // "/gone.kaldren". The link in the path is therefore still resolved.
    EXPECT_EQ(_attempt_slot(work_.path() / "link" / "gone.kaldren"),
              ATTEMPTS_DIR / independent_sha256_hex(missing).substr(0, 24));
}

// Parsing of the slot text. Surrounding whitespace and a single sign are accepted, and leading
// zeros are dropped. Any other character, a decimal point, a hex prefix or an empty file gives 0.
// Overflow clamps to LLONG_MAX, and negative values are kept.
TEST_F(Attempts, CountIsReadTolerantly) {
    const fs::path p = work_.path() / "x.kaldren";
    EXPECT_EQ(get_attempt_count(p), 0);  // no slot
    // Only the folder is created here. The slot file itself is rewritten with the truncate flag
    // for each case.
    fs::create_directories(ATTEMPTS_DIR);
    const struct {
        const char* content;
        long long count;
    } cases[] = {
        {"3", 3},         {" 7\n", 7},
        {"\t12\r\n", 12}, {"+4", 4},
        {"-2", -2},       {"007", 7},
        {"", 0},          {"abc", 0},
        {"1a", 0},        {"1 2", 0},
        {"1.5", 0},       {"+", 0},
        {"0x10", 0},      {"99999999999999999999999", LLONG_MAX},
    };
    for (const auto& c : cases) {
        std::ofstream(_attempt_slot(p), std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(get_attempt_count(p), c.count) << '"' << c.content << '"';
    }
}

// A folder in the slot's place makes reading fail for a reason other than absence. This gives
// SystemError instead of the count 0 returned for a missing slot.
TEST_F(Attempts, SlotThatCannotBeReadIsASystemError) {
    const fs::path p = work_.path() / "x.kaldren";
    fs::create_directories(_attempt_slot(p));  // a folder where the slot should be
    EXPECT_THROW(get_attempt_count(p), SystemError);
}

// Increment reads the current count, adds one and writes only the digits. Junk in the slot reads
// as 0, so the next increment gives 1. Reset deletes the slot, does nothing if it is already gone,
// and leaves ATTEMPTS_DIR empty.
TEST_F(Attempts, IncrementWritesDigitsOnlyAndResetDeletes) {
    const fs::path p = work_.path() / "x.kaldren";
    std::error_code ec;
    // CONFIG_DIR is removed first, so the first increment has to create CONFIG_DIR and
    // ATTEMPTS_DIR itself.
    fs::remove_all(CONFIG_DIR, ec);
    EXPECT_EQ(increment_attempt_count(p), 1);  // creates the folders it needs
    EXPECT_EQ(read_text_file(_attempt_slot(p)), "1");
    EXPECT_EQ(increment_attempt_count(p), 2);
    EXPECT_EQ(read_text_file(_attempt_slot(p)), "2");
    std::ofstream(_attempt_slot(p), std::ios::trunc) << "junk";
    EXPECT_EQ(increment_attempt_count(p), 1);
    reset_attempt_count(p);
    EXPECT_FALSE(fs::exists(_attempt_slot(p)));
    EXPECT_NO_THROW(reset_attempt_count(p));
    EXPECT_EQ(fs::directory_iterator(ATTEMPTS_DIR), fs::directory_iterator());
}

// With limit 3, the remaining count is limit minus failures: 3 - 1 = 2, then 3 - 2 = 1. The third
// failure reaches the limit and throws AccessBlockedError instead of the remaining count.
TEST_F(Attempts, LimitThreeCountsDownThenBlocksEvenTheRightPassword) {
    const fs::path c = make_container("report.txt", 3);
    const auto original = test::read_bytes(c);

    EXPECT_EQ(expect_failure<OperationError>(c, "wrong"),
              "Authentication failed.\nAttempts remaining: 2 / 3");
    EXPECT_EQ(read_text_file(_attempt_slot(c)), "1");
    EXPECT_EQ(expect_failure<OperationError>(c, "wrong"),
              "Authentication failed.\nAttempts remaining: 1 / 3");
    // The blocking failure is still written to the slot (3) and to the program-wide failure count
    // (3).
    EXPECT_EQ(expect_failure<AccessBlockedError>(c, "wrong"), kBlocked3);
    EXPECT_EQ(read_text_file(_attempt_slot(c)), "3");
    EXPECT_EQ(brute_fail_count(), 3);

    // Blocked before any decryption: nothing more is counted.
    EXPECT_EQ(expect_failure<AccessBlockedError>(c, "right"), kBlocked3);
    EXPECT_EQ(read_text_file(_attempt_slot(c)), "3");
    EXPECT_EQ(brute_fail_count(), 3);
    EXPECT_EQ(test::read_bytes(c), original);
    EXPECT_FALSE(fs::exists(work_.path() / "report.txt"));

    // The count belongs to the path: a copy elsewhere opens.
    test::TempDir elsewhere;
    const fs::path copy = elsewhere.path() / "report.txt.kaldren";
    fs::copy_file(c, copy);
    // A successful decryption writes the plaintext beside the container and removes the container.
    // It also resets the program-wide failure count to 0, although the original's slot is
    // untouched.
    const fs::path out = _attempt_decrypt_with_tracking(copy, "right", kUsb);
    EXPECT_EQ(out, elsewhere.path() / "report.txt");
    EXPECT_EQ(read_text_file(out), "secret content");
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(brute_fail_count(), 0);
    // The original stays blocked.
    EXPECT_EQ(expect_failure<AccessBlockedError>(c, "right"), kBlocked3);
}

// Limit 1: the first wrong guess already reaches the limit, so it is reported as blocked rather
// than as an attempt with 0 remaining.
TEST_F(Attempts, LimitOneBlocksAtTheFirstWrongPassword) {
    const fs::path c = make_container("one.txt", 1);
    EXPECT_EQ(expect_failure<AccessBlockedError>(c, "wrong"),
              "Maximum attempts (1) exceeded.\nFurther decryption attempts are blocked.");
    EXPECT_EQ(get_attempt_count(c), 1);
    EXPECT_EQ(brute_fail_count(), 1);
}

// Limit 0 means no limit. The failure keeps the decryption's own message and no slot is written,
// but the program-wide failure count still rises.
TEST_F(Attempts, NoLimitPassesTheDecryptionMessageAndKeepsNoSlot) {
    const fs::path c = make_container("free.txt", 0);
    EXPECT_EQ(expect_failure<OperationError>(c, "wrong"), kAuthFailed);
    EXPECT_FALSE(fs::exists(_attempt_slot(c)));
    EXPECT_EQ(brute_fail_count(), 1);
}

// Two failures leave count 2. The right password then removes the slot and writes a zero state,
// with count 0 and timestamp 0.0, to BRUTE_STATE_FILE.
TEST_F(Attempts, SuccessRemovesTheSlotAndClearsTheCooldown) {
    const fs::path c = make_container("notes.txt", 3);
    expect_failure<OperationError>(c, "wrong");
    expect_failure<OperationError>(c, "wrong");
    EXPECT_EQ(get_attempt_count(c), 2);
    EXPECT_EQ(brute_fail_count(), 2);
    EXPECT_EQ(_attempt_decrypt_with_tracking(c, "right", kUsb), work_.path() / "notes.txt");
    EXPECT_FALSE(fs::exists(_attempt_slot(c)));
    EXPECT_EQ(brute_fail_count(), 0);
    EXPECT_EQ(read_text_file(BRUTE_STATE_FILE), R"({"fail_count": 0, "last_fail_ts": 0.0})");
}

// The duress password opens the decoy text instead of the real content. Like a real success, it
// removes the container and the slot and clears the failure count.
TEST_F(Attempts, DuressPasswordOpensTheDecoyAndClearsLikeTheRealOne) {
    const fs::path c = make_container("diary.txt", 5, "the real diary", "duress", "nothing here");
    expect_failure<OperationError>(c, "wrong");
    EXPECT_EQ(get_attempt_count(c), 1);
    const fs::path out = _attempt_decrypt_with_tracking(c, "duress", kUsb);
    EXPECT_EQ(read_text_file(out), "nothing here");
    EXPECT_FALSE(fs::exists(c));
    EXPECT_FALSE(fs::exists(_attempt_slot(c)));
    EXPECT_EQ(brute_fail_count(), 0);
}

// Input that fails before any password is checked counts nothing. This covers 100 bytes of filler,
// a file too short to be a container, and a missing path: no slot and no failure. A missing file
// raises SystemError; the other two raise OperationError.
TEST_F(Attempts, UnparsableContainerCountsNothing) {
    const fs::path c = work_.path() / "junk.kaldren";
    std::ofstream(c, std::ios::binary) << std::string(100, 'z');
    EXPECT_THROW(_attempt_decrypt_with_tracking(c, "pw", kUsb), OperationError);
    const fs::path tiny = work_.path() / "tiny.kaldren";
    std::ofstream(tiny, std::ios::binary) << "KALDREN2";
    EXPECT_THROW(_attempt_decrypt_with_tracking(tiny, "pw", kUsb), OperationError);
    EXPECT_THROW(_attempt_decrypt_with_tracking(work_.path() / "missing.kaldren", "pw", kUsb),
                 SystemError);
    EXPECT_EQ(brute_fail_count(), 0);
    // ATTEMPTS_DIR may not exist at all. If it does, it must hold no slot.
    EXPECT_FALSE(fs::exists(ATTEMPTS_DIR) && !fs::is_empty(ATTEMPTS_DIR));
}

// A container renamed without the ".kaldren" extension fails even with the right password. That
// failure is counted against the limit: remaining 2 - 1 = 1.
TEST_F(Attempts, ContainerWithoutTheExtensionCountsAsAFailedAttempt) {
    const fs::path c = make_container("plain.txt", 2);
    const fs::path renamed = work_.path() / "plain.bin";
    fs::rename(c, renamed);
    EXPECT_EQ(expect_failure<OperationError>(renamed, "right"),
              "Authentication failed.\nAttempts remaining: 1 / 2");
    EXPECT_EQ(get_attempt_count(renamed), 1);
    EXPECT_EQ(brute_fail_count(), 1);
}

// The slot is read before decryption. When that read fails, the error stops everything: the
// container stays, no plaintext is written and no failure is counted.
TEST_F(Attempts, UnreadableSlotFailsBeforeAnyDecryption) {
    const fs::path c = make_container("slot.txt", 3);
    fs::create_directories(_attempt_slot(c));
    EXPECT_THROW(_attempt_decrypt_with_tracking(c, "right", kUsb), SystemError);
    EXPECT_TRUE(fs::exists(c));
    EXPECT_FALSE(fs::exists(work_.path() / "slot.txt"));
    EXPECT_EQ(brute_fail_count(), 0);
}

// The child run by run_unprivileged can enter every folder but cannot read the container. The
// child returns 0 on the expected path, and distinct codes 2 to 5 mark each wrong outcome. A
// result of -1 means the rights could not be dropped, and the test is skipped.
TEST_F(Attempts, ContainerWithoutReadPermissionIsBlockedAccessAndCountsNothing) {
    const fs::path c = make_container("private.txt", 3);
    // Let an unprivileged child reach the files, but not read the container.
    fs::permissions(work_.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Execute rights for group and others let the child pass through the temporary home to reach
    // its configuration.
    fs::permissions(home(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(c, fs::perms::none);
    // The configuration folders are private; let the child look for its slot.
    fs::create_directories(ATTEMPTS_DIR);
    // The configuration folders are opened for traversal, so the child can check for its slot
    // without being able to write a new one.
    for (const fs::path& d : {CONFIG_DIR, ATTEMPTS_DIR})
        fs::permissions(d, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

    const int rc = run_unprivileged([&] {
        try {
            _attempt_decrypt_with_tracking(c, "right", kUsb);
            return 2;
        } catch (const AccessBlockedError& e) {
            // The refusal must be AccessBlockedError carrying the system's "Permission denied"
            // text. Any other message returns 3.
            if (std::string(e.what()).find("Permission denied") == std::string::npos) return 3;
        } catch (...) {
            return 4;
        }
        return brute_fail_count() == 0 && !fs::exists(_attempt_slot(c)) ? 0 : 5;
    });
    if (rc == -1) GTEST_SKIP() << "cannot drop root rights to user nobody in this environment";
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(fs::exists(_attempt_slot(c)));
    EXPECT_FALSE(fs::exists(BRUTE_STATE_FILE));
    // Owner rights are given back so that the container can be checked and the temporary folder
    // removed.
    fs::permissions(c, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::exists(c));
}

// The child can read the container and take its lock, but it cannot create the plaintext in a
// read-only folder. This must be reported as blocked access, and it must not count as a wrong
// guess.
TEST_F(Attempts, ResultThatCannotBeWrittenIsBlockedAccessAndCountsNothing) {
    const fs::path c = make_container("locked-folder.txt", 3);
    const auto original = test::read_bytes(c);
    // The container is readable, but its folder may not be written to.
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(work_.path(), read_only);
    fs::permissions(c, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(home(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(ATTEMPTS_DIR);
    fs::permissions(CONFIG_DIR,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(ATTEMPTS_DIR,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The container's lock can be taken: what fails is writing the result.
    fs::create_directories(lock_dir());
    // As root, the ownership of the lock folder is changed so that the child can still take the
    // lock. Writing the result is then the only step that fails.
    if (test::is_root()) {
        ASSERT_EQ(::chown(lock_dir().c_str(), 65534, 65534), 0);
    }

    const int rc = run_unprivileged([&] {
        try {
            _attempt_decrypt_with_tracking(c, "right", kUsb);
            return 2;
        } catch (const AccessBlockedError& e) {
            if (std::string(e.what()).find("Permission denied") == std::string::npos) return 3;
        } catch (...) {
            return 4;
        }
        return brute_fail_count() == 0 ? 0 : 5;
    });
    // Write rights are restored before the possible skip, so the temporary folder can still be
    // cleaned up.
    fs::permissions(work_.path(), fs::perms::owner_all);
    if (rc == -1) GTEST_SKIP() << "cannot drop root rights to user nobody in this environment";
    EXPECT_EQ(rc, 0);
    // The failed run must leave the container as it was, produce no plaintext and create no slot.
    EXPECT_EQ(test::read_bytes(c), original);
    EXPECT_FALSE(fs::exists(work_.path() / "locked-folder.txt"));
    EXPECT_FALSE(fs::exists(_attempt_slot(c)));
}

// The container's lock lives as long as its count: a failure leaves both, a
// success removes both. A link planted under the lock's name stops the
// decryption before any guess, and its target is never touched.
TEST_F(Attempts, TheLockFollowsTheCountAndIsNeverALink) {
    // The lock name is "attempt-" plus the slot's 24-character name plus ".lock". One wrong guess
    // leaves both the lock file and count 1, and the success at 344 removes both.
    const fs::path c = make_container("locked.txt", 3);
    const fs::path lock = lock_dir() / attempt_lock_name(c);
    EXPECT_EQ(attempt_lock_name(c), "attempt-" + _attempt_slot(c).filename().string() + ".lock");
    expect_failure<OperationError>(c, "wrong");
    EXPECT_TRUE(fs::is_regular_file(lock));
    EXPECT_EQ(get_attempt_count(c), 1);
    EXPECT_NO_THROW(_attempt_decrypt_with_tracking(c, "right", kUsb));
    EXPECT_FALSE(fs::exists(lock));

    // A link is planted under the lock's name of a second container before any attempt. Decryption
    // must fail with SystemError without counting and without writing through the link.
    const fs::path d = make_container("linked.txt", 3);
    const fs::path victim = work_.path() / "victim.txt";
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, lock_dir() / attempt_lock_name(d));
    // This puts the program-wide failure count at a known 0, so the check at 354 shows that the
    // refused attempt added nothing.
    brute_mark_success();
    EXPECT_THROW(_attempt_decrypt_with_tracking(d, "wrong", kUsb), SystemError);
    EXPECT_EQ(get_attempt_count(d), 0);
    EXPECT_EQ(brute_fail_count(), 0);
    EXPECT_EQ(read_text_file(victim), "precious");
    EXPECT_TRUE(fs::exists(d));

    // A container without a limit takes no lock at all.
    const fs::path e = make_container("free.txt", 0);
    expect_failure<OperationError>(e, "wrong");
    EXPECT_FALSE(fs::exists(lock_dir() / attempt_lock_name(e)));
}
