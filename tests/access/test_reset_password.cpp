/*
 * Exercises the reset password kept per drive in kaldren_reset.json: creating it, asking whether a
 * reset is allowed, and using it to delete the attempt-slot files in ATTEMPTS_DIR. The fixture
 * gives each test a fresh TempHome plus a temporary folder passed as the drive path. Its helpers
 * write numbered slots, count entries, and read or overwrite the JSON directly, so a test can
 * start from any counter state. Each test then follows the stored counters through a run of calls:
 * wrong passwords raise reset_fail_count until three lock the file, and right ones delete slots
 * and raise reset_count until three exhaust it. Only full_clear_usb_reset removes the file and
 * starts over.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "access/reset_password.h"
#include "core/digest.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "support/mounts.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

// What do_reset_counters returns when the file is missing or unusable. It differs from the wording
// can_reset uses for the same case.
const std::string kNoPassword = "No reset password on this USB.";
// Returned once reset_locked is already true. The tests show this comes before the password is
// compared, so even the right password gets it.
const std::string kLocked = "Reset permanently locked after 3 wrong reset-password attempts.";
// Returned once reset_count has reached 3, whatever password is given, and without raising
// reset_fail_count.
const std::string kExhausted = "Maximum resets (3) exhausted. Use CLEANUP → FULL CLEAR.";
// Returned only by the wrong attempt that brings reset_fail_count to 3 and sets reset_locked.
// Later attempts get kLocked instead.
const std::string kLockMessage =
    "Wrong reset password.\n3/3 attempts used — reset permanently locked.\n"
    "Files can still be decrypted with remaining attempts.\n"
    "Use CLEANUP → FULL CLEAR to wipe and start over.";

// remaining is 3 minus the fail count after this failure. The first wrong password gives 2 and the
// second gives 1.
std::string wrong_message(int remaining) {
    return "Wrong reset password. " + std::to_string(remaining) +
           " attempt(s) left before permanent lock.";
}

// cleared is the number of slot files deleted and used is reset_count after this reset. Note the
// two spaces before the bracket.
std::string success_message(int cleared, int used) {
    return std::to_string(cleared) + " locked counter(s) cleared.  (Reset " + std::to_string(used) +
           "/3 used)";
}

// Each test gets its own home, which holds ATTEMPTS_DIR, and its own drive folder, which holds the
// reset file.
class ResetPassword : public test::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        // Set after the base SetUp, so drive_ is valid for the whole test body.
        drive_ = drive_dir_.path();
    }

    // Attempt slots as the tracked decryption leaves them.
    void add_slots(int n) {
        // Files are named slot0 to slotN-1 and hold the numbers 1 to n. Calling again with a
        // smaller n rewrites the same names rather than adding new ones.
        fs::create_directories(ATTEMPTS_DIR);
        for (int i = 0; i < n; ++i)
            std::ofstream(ATTEMPTS_DIR / ("slot" + std::to_string(i))) << i + 1;
    }
    std::size_t slot_count() {
        // A missing folder counts as zero. Otherwise every entry is counted, directories included.
        if (!fs::exists(ATTEMPTS_DIR)) return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(ATTEMPTS_DIR), fs::directory_iterator()));
    }
    // Calling value() on the optional throws std::bad_optional_access if the file is missing or
    // unusable. Use this only after a password exists.
    ResetConfig cfg() { return load_reset_config(drive_).value(); }
    void write_cfg(const std::string& text) {
        // Truncates and writes the exact bytes, so a test controls the whole file, invalid JSON
        // included.
        std::ofstream(_reset_cfg_path(drive_), std::ios::binary | std::ios::trunc) << text;
    }

    test::TempDir drive_dir_;
    fs::path drive_;
};

}  // namespace

TEST_F(ResetPassword, NoFileMeansNoResetPassword) {
    // The reset file sits directly in the drive folder under a fixed name.
    EXPECT_EQ(_reset_cfg_path(drive_), drive_ / "kaldren_reset.json");
    EXPECT_FALSE(load_reset_config(drive_).has_value());
    EXPECT_FALSE(has_reset_password(drive_));
    auto can = can_reset(drive_);
    EXPECT_FALSE(can.ok);
    EXPECT_EQ(can.message, "No reset password configured for this USB.");
    add_slots(2);
    auto res = do_reset_counters(drive_, "anything");
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.message, kNoPassword);
    // With no password, the existing slots are left untouched.
    EXPECT_EQ(slot_count(), 2u);
    // Clearing a drive that has no reset file must not throw.
    EXPECT_NO_THROW(full_clear_usb_reset(drive_));
}

TEST_F(ResetPassword, UnusableFilesCountAsNoResetPassword) {
    // The five texts are malformed JSON, an array, a string, an empty file and an object without
    // reset_hash. Each reads as no password.
    for (const char* text : {"{broken", "[1, 2]", "\"text\"", "", R"({"reset_count": 1})"}) {
        write_cfg(text);
        EXPECT_FALSE(has_reset_password(drive_)) << text;
        EXPECT_EQ(can_reset(drive_).message, "No reset password configured for this USB.") << text;
        EXPECT_EQ(do_reset_counters(drive_, "pw").message, kNoPassword) << text;
    }
}

TEST_F(ResetPassword, NewFileHoldsTheDigestAndCountersInOrder) {
    // A non-ASCII password is hashed as its raw UTF-8 bytes.
    create_reset_password(drive_, "owner pass ✓");
    const std::string digest = sha256_hex(std::string_view("owner pass ✓"));
    // New file layout: two-space indent, members in the order hash, count, fail count, locked, and
    // no trailing newline.
    EXPECT_EQ(read_text_file(_reset_cfg_path(drive_)),
              "{\n  \"reset_hash\": \"" + digest +
                  "\",\n  \"reset_count\": 0,\n  \"reset_fail_count\": 0,\n"
                  "  \"reset_locked\": false\n}");
    EXPECT_TRUE(has_reset_password(drive_));
    auto can = can_reset(drive_);
    EXPECT_TRUE(can.ok);
    EXPECT_EQ(can.message, "Resets used: 0 / 3");
}

TEST_F(ResetPassword, CreateKeepsCountersLockAndOtherMembers) {
    write_cfg(R"({"note": "ünïcode", "reset_fail_count": 2, "reset_count": 1})");
    // The file has counters but no reset_hash, so it does not yet count as having a password.
    EXPECT_FALSE(has_reset_password(drive_));
    create_reset_password(drive_, "pw");
    EXPECT_EQ(read_text_file(_reset_cfg_path(drive_)),
              "{\n  \"note\": \"\\u00fcn\\u00efcode\",\n  \"reset_fail_count\": 2,\n"
              "  \"reset_count\": 1,\n  \"reset_hash\": \"" +
                  sha256_hex(std::string_view("pw")) + "\",\n  \"reset_locked\": false\n}");

    // One more wrong password makes the stored two failures three: locked.
    EXPECT_EQ(do_reset_counters(drive_, "old guess").message, kLockMessage);
    // Replacing the password later changes only the digest.
    EXPECT_TRUE(cfg()["reset_locked"].get<bool>());
    create_reset_password(drive_, "new");
    EXPECT_EQ(cfg()["reset_hash"], sha256_hex(std::string_view("new")));
    EXPECT_EQ(cfg()["reset_count"], 1);
    EXPECT_EQ(cfg()["reset_fail_count"], 3);
    EXPECT_TRUE(cfg()["reset_locked"].get<bool>());
    // The lock survives a new password: the password just set is still refused with kLocked.
    EXPECT_EQ(do_reset_counters(drive_, "new").message, kLocked);
}

TEST_F(ResetPassword, WrongWrongRightClearsCountersAndFailures) {
    create_reset_password(drive_, "right");
    add_slots(3);
    // First failure: the fail count goes 0 to 1, so 2 attempts remain.
    EXPECT_EQ(do_reset_counters(drive_, "wrong").message, wrong_message(2));
    // The comparison is case-sensitive, so "Right" counts as a second failure.
    EXPECT_EQ(do_reset_counters(drive_, "Right").message, wrong_message(1));
    EXPECT_EQ(cfg()["reset_fail_count"], 2);
    // Wrong passwords never delete slots.
    EXPECT_EQ(slot_count(), 3u);

    // The right password deletes all 3 slots, raises reset_count from 0 to 1 and sets the fail
    // count back to 0.
    auto res = do_reset_counters(drive_, "right");
    EXPECT_TRUE(res.ok);
    EXPECT_EQ(res.message, success_message(3, 1));
    EXPECT_EQ(slot_count(), 0u);
    // Only the folder's contents go; the folder itself remains.
    EXPECT_TRUE(fs::is_directory(ATTEMPTS_DIR));
    EXPECT_EQ(cfg()["reset_fail_count"], 0);
    EXPECT_EQ(cfg()["reset_count"], 1);
    EXPECT_EQ(can_reset(drive_).message, "Resets used: 1 / 3");

    // Because the fail count was cleared, a new wrong password again leaves 2 attempts.
    auto next = do_reset_counters(drive_, "wrong");
    EXPECT_FALSE(next.ok);
    EXPECT_EQ(next.message, wrong_message(2));
}

TEST_F(ResetPassword, ThreeWrongPasswordsLockForGood) {
    create_reset_password(drive_, "right");
    add_slots(1);
    EXPECT_EQ(do_reset_counters(drive_, "a").message, wrong_message(2));
    EXPECT_EQ(do_reset_counters(drive_, "b").message, wrong_message(1));
    auto third = do_reset_counters(drive_, "c");
    EXPECT_FALSE(third.ok);
    EXPECT_EQ(third.message, kLockMessage);
    EXPECT_TRUE(cfg()["reset_locked"].get<bool>());
    // A locked file still counts as having a reset password.
    EXPECT_TRUE(has_reset_password(drive_));

    auto locked = do_reset_counters(drive_, "right");
    EXPECT_FALSE(locked.ok);
    EXPECT_EQ(locked.message, kLocked);
    // The refused attempt left the slot in place.
    EXPECT_EQ(slot_count(), 1u);
    auto can = can_reset(drive_);
    EXPECT_FALSE(can.ok);
    EXPECT_EQ(can.message, "Reset locked — 3 wrong reset passwords entered.");

    // Only removing the file starts over.
    full_clear_usb_reset(drive_);
    // The file is gone, not just its counters.
    EXPECT_FALSE(fs::exists(_reset_cfg_path(drive_)));
    EXPECT_FALSE(has_reset_password(drive_));
    create_reset_password(drive_, "fresh");
    // The fresh file starts with zero counters, and the slot from add_slots(1) is still there, so
    // 1 is cleared and the count is 1 of 3.
    EXPECT_EQ(do_reset_counters(drive_, "fresh").message, success_message(1, 1));
}

TEST_F(ResetPassword, ThreeResetsExhaustWithoutLookingAtThePassword) {
    create_reset_password(drive_, "right");
    // The first reset, with no counter anywhere and not even the folder.
    std::error_code ec;
    // Taking an error_code keeps remove_all from throwing if the folder is already gone.
    fs::remove_all(ATTEMPTS_DIR, ec);
    // A missing slot folder is not an error: 0 cleared, reset 1 of 3.
    EXPECT_EQ(do_reset_counters(drive_, "right").message, success_message(0, 1));
    add_slots(2);
    EXPECT_EQ(do_reset_counters(drive_, "right").message, success_message(2, 2));
    // The third reset succeeds with nothing to clear and brings reset_count to 3.
    EXPECT_EQ(do_reset_counters(drive_, "right").message, success_message(0, 3));

    add_slots(1);
    // Fourth attempt: both the right and a wrong password get kExhausted, and neither changes a
    // counter or deletes the new slot.
    for (const char* pw : {"right", "wrong"}) {
        auto res = do_reset_counters(drive_, pw);
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.message, kExhausted);
    }
    EXPECT_EQ(cfg()["reset_fail_count"], 0);
    EXPECT_EQ(cfg()["reset_count"], 3);
    EXPECT_EQ(slot_count(), 1u);
    auto can = can_reset(drive_);
    EXPECT_FALSE(can.ok);
    EXPECT_EQ(can.message,
              "Maximum resets (3/3) exhausted.\nUse CLEANUP → FULL CLEAR to start over.");
}

TEST_F(ResetPassword, ResetClearsEveryDeletableEntryAndCountsThem) {
    create_reset_password(drive_, "right");
    add_slots(2);
    // A directory inside ATTEMPTS_DIR is neither deleted nor counted, so only the 2 slot files
    // make up the cleared number.
    fs::create_directories(ATTEMPTS_DIR / "a-folder");  // not a slot; cannot be unlinked
    auto res = do_reset_counters(drive_, "right");
    EXPECT_TRUE(res.ok);
    EXPECT_EQ(res.message, success_message(2, 1));
    EXPECT_TRUE(fs::is_directory(ATTEMPTS_DIR / "a-folder"));
}

TEST_F(ResetPassword, HandEditedMembersAreReadWithoutFailing) {
    const std::string digest = sha256_hex(std::string_view("right"));
    // A string reset_count reads as 0 and a numeric reset_locked of 0 reads as not locked, so the
    // reset succeeds as 1 of 3.
    write_cfg(R"({"reset_hash": ")" + digest + R"(", "reset_count": "two", "reset_locked": 0})");
    EXPECT_EQ(can_reset(drive_).message, "Resets used: 0 / 3");
    EXPECT_EQ(do_reset_counters(drive_, "right").message, success_message(0, 1));
    // A non-string digest still counts as a password, but no input matches it, not even its own
    // digits.
    write_cfg(R"({"reset_hash": 12345})");
    EXPECT_TRUE(has_reset_password(drive_));
    EXPECT_EQ(do_reset_counters(drive_, "12345").message, wrong_message(2));
    // A floating-point 4.0 is read as 4 and shown as 4/3.
    write_cfg(R"({"reset_hash": ")" + digest + R"(", "reset_count": 4.0})");
    EXPECT_EQ(can_reset(drive_).message,
              "Maximum resets (4/3) exhausted.\nUse CLEANUP → FULL CLEAR to start over.");
}

TEST_F(ResetPassword, SaveFailureReachesTheCaller) {
    // A drive path that does not exist cannot take the file.
    EXPECT_THROW(save_reset_config(drive_ / "no-such-dir", ResetConfig::object()), SystemError);
    EXPECT_THROW(create_reset_password(drive_ / "no-such-dir", "pw"), SystemError);
}

TEST_F(ResetPassword, ReadOnlyDriveFailsBeforeAnySlotIsDeleted) {
    // A 256 KiB tmpfs can be remounted read-only. The test is skipped where mounting is not
    // possible.
    test::TmpfsMount drive("256k");
    if (!drive.ok()) GTEST_SKIP() << "needs a read-only tmpfs as the drive: " << drive.reason();
    create_reset_password(drive.path(), "right");
    const std::string before = read_text_file(_reset_cfg_path(drive.path()));
    add_slots(3);
    // Slots live under the home, not on the drive, so only the reset file becomes unwritable.
    ASSERT_TRUE(drive.remount(true)) << "cannot remount the tmpfs read-only";

    for (const char* pw : {"right", "wrong"}) {
        try {
            // For the right password the counter update fails, and for a wrong one the fail-count
            // update fails. Both must throw EROFS before any slot is touched.
            do_reset_counters(drive.path(), pw);
            ADD_FAILURE() << "a reset on a read-only drive reported no error";
        } catch (const SystemError& e) {
            EXPECT_EQ(e.code(), EROFS) << e.what();
        }
    }
    EXPECT_THROW(create_reset_password(drive.path(), "other"), SystemError);
    EXPECT_EQ(slot_count(), 3u);
    EXPECT_EQ(read_text_file(_reset_cfg_path(drive.path())), before);
    // Nothing was half-written on the drive.
    EXPECT_EQ(std::distance(fs::directory_iterator(drive.path()), fs::directory_iterator()), 1);
    // Made writable again so the mount can be torn down.
    drive.remount(false);
}
