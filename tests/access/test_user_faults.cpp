// Faults a user meets, on real file systems: a full drive while decrypting or
// writing the reset file, and containers cut at every length.
#include <gtest/gtest.h>

#include <fstream>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "access/reset_password.h"
#include "core/errors.h"
#include "engine/container_format.h"
#include "engine/file_ops.h"
#include "support/mounts.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;
using test::read_bytes;
using test::write_bytes;

namespace {
const std::string kUsb(64, 'e');
}

class UserFaults : public test::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        brute_reset_memory();
    }
    void TearDown() override {
        brute_reset_memory();
        TempHome::TearDown();
    }
};

TEST_F(UserFaults, FullDriveWhileDecryptingKeepsTheContainerAndCountsNothing) {
    test::TmpfsMount drive("256k");
    if (!drive.ok()) GTEST_SKIP() << "full-drive test skipped: " << drive.reason();
    const Bytes data = test::random_data(100 * 1024);
    const fs::path src = drive.path() / "doc.bin";
    write_bytes(src, data);
    const fs::path c = encrypt_file(src, "pw", kUsb, 3);
    const Bytes sealed = read_bytes(c);
    write_bytes(drive.path() / "filler", test::random_data(120 * 1024));  // leaves < 100 KiB
    EXPECT_THROW(_attempt_decrypt_with_tracking(c, "pw", kUsb), SystemError);
    EXPECT_EQ(read_bytes(c), sealed);
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(get_attempt_count(c), 0);
    EXPECT_EQ(brute_fail_count(), 0);
    fs::remove(drive.path() / "filler");
    EXPECT_EQ(_attempt_decrypt_with_tracking(c, "pw", kUsb), src);
    EXPECT_EQ(read_bytes(src), data);
}

TEST_F(UserFaults, FullDriveRefusesTheResetFileAndKeepsTheOldOne) {
    test::TmpfsMount drive("64k");
    if (!drive.ok()) GTEST_SKIP() << "full-drive test skipped: " << drive.reason();
    create_reset_password(drive.path().string(), "first");
    const Bytes before = read_bytes(drive.path() / "kaldren_reset.json");
    // Fill the drive to the last byte.
    {
        std::ofstream fill(drive.path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), block.size())) {
        }
    }
    EXPECT_THROW(create_reset_password(drive.path().string(), "second"), SystemError);
    EXPECT_EQ(read_bytes(drive.path() / "kaldren_reset.json"), before);
    EXPECT_TRUE(load_reset_config(drive.path().string()).has_value());
}

TEST_F(UserFaults, ContainerCutAtEveryLengthGivesTheRightErrorAndNeverCrashes) {
    const fs::path dir = home() / "cut";
    fs::create_directory(dir);
    write_bytes(dir / "f", test::random_data(40));
    const fs::path c = encrypt_file(dir / "f", "pw", kUsb, 0, "d", Bytes(20, 1), CIPHER_CHACHA20);
    const Bytes full = read_bytes(c);
    const fs::path cut = dir / "cut.kaldren";
    for (std::size_t len = 0; len <= full.size(); ++len) {
        write_bytes(cut, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len)));
        SCOPED_TRACE(len);
        try {
            const ContainerLayout l = read_container_layout(cut);
            // Parsed: every field lies inside the data.
            for (const SlotRanges* s : {&l.real, &l.decoy})
                for (ByteRange r : {s->salt, s->nonce, s->tag, s->ciphertext})
                    EXPECT_LE(r.offset + r.length, len);
        } catch (const OperationError& e) {
            if (len < MIN_FILESIZE)
                EXPECT_STREQ(e.what(), "File is too small or severely corrupted.");
            else
                ADD_FAILURE() << e.what();
        } catch (const ContainerReadError&) {
            EXPECT_GE(len, MIN_FILESIZE);
        }
    }
    // Tracked decryption with a wrong password at lengths where each kind of
    // failure happens: only a failed authentication counts for the cooldown.
    // (The real slot lies before the decoy, so any cut inside it also loses
    // the decoy's number fields and becomes a read error.)
    const std::size_t decoy_ct = full.size() - 20;
    const struct {
        std::size_t len;
        const char* kind;
    } samples[] = {{0, "op"},
                   {54, "op"},
                   {55, "read"},
                   {61, "read"},
                   {101, "read"},
                   {decoy_ct, "op"},
                   {full.size() - 1, "op"},
                   {full.size(), "op"}};
    for (const auto& s : samples) {
        write_bytes(cut, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(s.len)));
        const long long fails_before = brute_fail_count();
        std::string kind;
        try {
            _attempt_decrypt_with_tracking(cut, "nope", kUsb);
            kind = "ok";
        } catch (const OperationError&) {
            kind = "op";
        } catch (const ContainerReadError&) {
            kind = "read";
        }
        EXPECT_EQ(kind, s.kind) << s.len;
        const bool authenticated = s.len >= decoy_ct && kind == "op";
        EXPECT_EQ(brute_fail_count(), fails_before + (authenticated ? 1 : 0)) << s.len;
        EXPECT_TRUE(fs::exists(cut));
    }
    // A cut inside the decoy's ciphertext leaves the real slot whole: it still opens.
    write_bytes(cut, Bytes(full.begin(), full.end() - 1));
    EXPECT_EQ(_attempt_decrypt_with_tracking(cut, "pw", kUsb), dir / "cut");
}
