// What the program creates is private under an ordinary umask (022): the
// configuration folders 0700, every state file and temporary file 0600, the
// reset file on the drive 0600; a container keeps its source's permission
// bits and a decrypted file is 0600. A configuration folder found open to
// others is closed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "access/reset_password.h"
#include "backup/backup_store.h"
#include "core/audit_log.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/stats.h"
#include "engine/file_ops.h"
#include "support/mounts.h"
#include "support/temp_home.h"
#include "usb/bindings.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

std::function<void(const char*)> g_hook;
void call_hook(const char* step) {
    if (g_hook) g_hook(step);
}

class PrivateModes : public test::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        old_umask_ = ::umask(022);
        brute_reset_memory();
        mount_ = std::make_unique<test::TmpfsMount>("4m");
        drive_ = mount_->ok() ? mount_->path() : drive_dir_.path();
        work_ = work_dir_.path();
    }
    void TearDown() override {
        detail::file_ops_checkpoint = nullptr;
        g_hook = nullptr;
        brute_reset_memory();
        ::umask(old_umask_);
        TempHome::TearDown();
    }
    mode_t old_umask_ = 022;
    test::TempDir drive_dir_, work_dir_;
    std::unique_ptr<test::TmpfsMount> mount_;
    fs::path drive_, work_;
};

}  // namespace

TEST_F(PrivateModes, EverythingCreatedIsPrivateUnderUmask022) {
    fs::remove_all(CONFIG_DIR);
    _ensure_dirs();
    for (const fs::path& d : {CONFIG_DIR, ATTEMPTS_DIR, BACKUP_DIR})
        EXPECT_EQ(mode_of(d), 0700u) << d;

    // Encryption: the temporary container is private, the container takes
    // the source's bits.
    const fs::path src = work_ / "report.txt";
    test::write_bytes(src, test::random_data(5000, 81));
    ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
    std::vector<unsigned> temp_modes;
    g_hook = [&](const char* step) {
        if (!std::string(step).ends_with(":before-commit")) return;
        for (const auto& e : fs::directory_iterator(work_))
            if (is_temp_name(e.path().filename().string())) temp_modes.push_back(mode_of(e.path()));
    };
    detail::file_ops_checkpoint = call_hook;
    const fs::path c = encrypt_file(src, "pw", drive_.string(), 3);
    EXPECT_EQ(mode_of(c), 0640u);

    // A failed attempt writes the slot and the cooldown state; the success
    // writes the plaintext, which the container cannot give a mode to.
    EXPECT_THROW(_attempt_decrypt_with_tracking(c, "wrong", drive_.string()), OperationError);
    EXPECT_EQ(mode_of(_attempt_slot(c)), 0600u);
    EXPECT_EQ(mode_of(BRUTE_STATE_FILE), 0600u);
    const fs::path out = _attempt_decrypt_with_tracking(c, "pw", drive_.string());
    EXPECT_EQ(mode_of(out), 0600u);
    EXPECT_EQ(temp_modes, (std::vector<unsigned>{0600u, 0600u}));
    detail::file_ops_checkpoint = nullptr;

    // State written by the other parts.
    ASSERT_TRUE(save_usb_config(drive_.string()).has_value());
    ASSERT_TRUE(create_backup({out.string()}, "Keep", "bpw").ok);
    create_reset_password(drive_, "reset");
    EXPECT_EQ(mode_of(_reset_cfg_path(drive_)), 0600u);

    // Every folder under the configuration folder is 0700, every file 0600.
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(CONFIG_DIR)) {
        if (e.is_directory()) {
            EXPECT_EQ(mode_of(e.path()), 0700u) << e.path();
        } else {
            ++files;
            EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
        }
    }
    // stats, audit log, cooldown state, bindings, backup index, meta, one blob
    EXPECT_GE(files, 7u);
    for (const fs::path& f : {STATS_FILE, AUDIT_LOG_FILE, BRUTE_STATE_FILE, KEY_FILE, BACKUP_INDEX})
        EXPECT_TRUE(fs::exists(f)) << f;

    // A restored file that replaces nothing is private too.
    const std::string id = _load_backup_index().front().id;
    const fs::path dest = work_ / "restored";
    const RestoreResult r = restore_backup(id, "bpw", dest.string());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(mode_of(dest / "report.txt"), 0600u);
}

TEST_F(PrivateModes, AConfigurationFolderOpenToOthersIsClosedAndKeepsWorking) {
    fs::create_directories(ATTEMPTS_DIR);
    ASSERT_EQ(::chmod(CONFIG_DIR.c_str(), 0755), 0);
    // State files an older version left readable by everyone still load.
    test::write_bytes(STATS_FILE, Bytes{'{', '"', 'f', 'i', 'l', 'e', 's', '_', 'e', 'n', 'c',
                                        'r', 'y', 'p', 't', 'e', 'd', '"', ':', '4', '}'});
    ASSERT_EQ(::chmod(STATS_FILE.c_str(), 0644), 0);
    _ensure_dirs();
    EXPECT_EQ(mode_of(CONFIG_DIR), 0700u);
    EXPECT_EQ(_load_stats()["files_encrypted"], 4);
    stats_inc_encrypt(1);
    EXPECT_EQ(_load_stats()["files_encrypted"], 5);
    EXPECT_EQ(mode_of(STATS_FILE), 0600u);
}
