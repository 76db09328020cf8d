// Every reader of a local state file treats a value nested absurdly deep as a
// malformed file, and the writer that follows produces a normal file again
// (rewriting the deep value would recurse once per level and crash).
#include <gtest/gtest.h>

#include <fstream>

#include "access/cooldown.h"
#include "access/reset_password.h"
#include "backup/backup_store.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/state_json.h"
#include "core/stats.h"
#include "support/temp_home.h"
#include "usb/bindings.h"

namespace fs = std::filesystem;
using namespace kaldren;

namespace {

// {"a": [[[ ... ]]]} nested `depth` levels.
std::string deep_object(int depth) {
    // The enclosing object adds one level on top of depth. For example, deep_object(3) is {"a":
    // [[[]]]}, which nests 4 deep.
    return "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Parent folders are created first because the drive and backup folders do not exist yet. The file
// is written in binary, so the text lands byte for byte.
void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(StateJson, DepthLimit) {
    // One level under the limit and one over it bracket the boundary. In the throwing form, going
    // over raises runtime_error.
    EXPECT_NO_THROW(parse_state_json<nlohmann::json>(deep_object(kMaxStateJsonDepth - 1)));
    EXPECT_THROW(parse_state_json<nlohmann::json>(deep_object(kMaxStateJsonDepth + 1)),
                 std::runtime_error);
    // With false, both json flavours return a discarded value instead of throwing, for excess
    // depth and for plain syntax errors alike.
    EXPECT_TRUE(
        parse_state_json<nlohmann::ordered_json>(deep_object(100000), false).is_discarded());
    EXPECT_TRUE(parse_state_json<nlohmann::json>("{bad", false).is_discarded());
}

class DeepStateFiles : public test::TempHome {};

TEST_F(DeepStateFiles, EveryReaderTakesThemAsMalformed) {
    const std::string deep = deep_object(100000);
    _ensure_dirs();

    // The load falls back to the defaults, and the next update writes a small normal file again.
    put(STATS_FILE, deep);
    EXPECT_EQ(_load_stats()["files_encrypted"], 0);
    stats_inc_encrypt(5);
    EXPECT_LT(fs::file_size(STATS_FILE), 1000u);

    put(BRUTE_STATE_FILE, deep);
    // The in-memory counter is cleared first, so the count read back can come only from the file
    // load.
    brute_reset_memory();
    _load_brute_state();
    EXPECT_EQ(brute_fail_count(), 0);

    put(KEY_FILE, deep);
    EXPECT_TRUE(_load_all_usb_ids().empty());
    EXPECT_FALSE(remove_usb_binding(std::string(64, 'a')));

    // The reset config lives on a drive folder; creating a reset password replaces the deep file
    // with a small one.
    const fs::path drive = home() / "drive";
    put(drive / "kaldren_reset.json", deep);
    EXPECT_FALSE(load_reset_config(drive).has_value());
    EXPECT_FALSE(can_reset(drive).ok);
    create_reset_password(drive, "reset");
    EXPECT_LT(fs::file_size(drive / "kaldren_reset.json"), 1000u);

    // Even wrapped in an array, the deep value leaves the index empty. A deep meta.json makes
    // rename, restore and password change each fail.
    put(BACKUP_INDEX, "[" + deep + "]");
    EXPECT_TRUE(_load_backup_index().empty());
    put(BACKUP_DIR / "20260101_000000_x" / "meta.json", deep);
    EXPECT_FALSE(rename_backup("20260101_000000_x", "y").ok);
    EXPECT_FALSE(restore_backup("20260101_000000_x", "pw", std::nullopt).ok);
    EXPECT_FALSE(change_backup_password("20260101_000000_x", "pw", "new").ok);
}
