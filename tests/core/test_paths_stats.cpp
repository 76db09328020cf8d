/*
 * Checks where the state paths resolve in home mode and in portable mode, and how the stats record
 * is loaded, merged and saved. Every test runs on a test::TempHome fixture, and paths are compared
 * against its home() and script_dir(). The portable test creates a flag file and then calls
 * reinit_paths(), so the path constants are recomputed before they are checked. The stats tests
 * write STATS_FILE by hand, call stats_inc_encrypt or stats_inc_decrypt, and read the result back
 * through _load_stats or by parsing the file. They cover malformed content, stored key order,
 * concurrent updates, a target that cannot be written and counters outside the uint64 range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <thread>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/stats.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;

class PathsStats : public test::TempHome {};

TEST_F(PathsStats, HomeModeUsesDotKaldrenInHome) {
    // There is no flag file here, so portable mode is off and each path sits under
    // home()/.kaldren.
    EXPECT_FALSE(detail::IS_PORTABLE);
    EXPECT_EQ(CONFIG_DIR, home() / ".kaldren");
    EXPECT_EQ(STATS_FILE, home() / ".kaldren" / "stats.json");
    EXPECT_EQ(BACKUP_INDEX, home() / ".kaldren" / "backups" / "index.json");
    // _ensure_dirs creates the folders that the paths only name; the checks below need the
    // attempts and backup folders to exist afterwards.
    _ensure_dirs();
    EXPECT_TRUE(fs::is_directory(ATTEMPTS_DIR));
    EXPECT_TRUE(fs::is_directory(BACKUP_DIR));
}

TEST_F(PathsStats, PortableFlagMovesEveryStateFileBesideTheProgram) {
    // The flag file is created empty, so its presence alone must switch the mode; reinit_paths
    // then recomputes the path constants.
    std::ofstream(script_dir() / ".kaldren_portable").close();
    reinit_paths();
    EXPECT_TRUE(detail::IS_PORTABLE);
    const fs::path cfg = script_dir() / ".kaldren_config";
    EXPECT_EQ(CONFIG_DIR, cfg);
    // Each listed path must be a direct child of the config folder. For example, the parent of
    // STATS_FILE is script_dir()/.kaldren_config.
    for (const fs::path& p :
         {KEY_FILE, ATTEMPTS_DIR, BRUTE_STATE_FILE, STATS_FILE, AUDIT_LOG_FILE, BACKUP_DIR})
        EXPECT_EQ(p.parent_path(), cfg) << p;
}

TEST_F(PathsStats, FreshRecordHasDefaultsInOrderAndNullActivity) {
    // No stats file exists yet. dump() pins the default values and their key order, and it shows
    // that last_activity is null rather than a string.
    StatsRecord r = _load_stats();
    EXPECT_EQ(
        r.dump(),
        R"({"files_encrypted":0,"files_decrypted":0,"bytes_encrypted":0,"bytes_decrypted":0,"last_activity":null})");
}

TEST_F(PathsStats, MalformedFileGivesDefaultsAndNextUpdateRewritesIt) {
    _ensure_dirs();
    // Broken syntax, an array, an empty file and a bare JSON string are each read as the defaults.
    for (const char* bad : {"{not json", "[1, 2]", "", "\"text\""}) {
        std::ofstream(STATS_FILE) << bad;
        EXPECT_EQ(_load_stats()["files_encrypted"], 0) << bad;
    }
    // The update starts from the defaults, so one encryption of 10 bytes gives 1 file and 10 bytes
    // and replaces the bad content.
    stats_inc_encrypt(10);
    StatsRecord r = _load_stats();
    EXPECT_EQ(r["files_encrypted"], 1);
    EXPECT_EQ(r["bytes_encrypted"], 10);
    EXPECT_TRUE(r["last_activity"].is_string());
    // Once an update has happened, last_activity becomes a string of exactly 19 characters.
    EXPECT_EQ(r["last_activity"].get<std::string>().size(), 19u);
}

TEST_F(PathsStats, StoredOrderAndForeignKeysSurvive) {
    _ensure_dirs();
    // The stored keys are in a non-default order, and one key is unknown to the stats code.
    std::ofstream(STATS_FILE) << R"({"bytes_decrypted": 7, "theme": "dark", "files_decrypted": 2})";
    // Adding one decryption of 5 bytes gives 7+5=12 bytes and 2+1=3 files. The missing
    // last_activity is added after the existing keys.
    stats_inc_decrypt(5);
    // The file is parsed directly rather than through _load_stats, so the on-disk key order is
    // what gets compared.
    StatsRecord r = StatsRecord::parse(read_text_file(STATS_FILE));
    std::vector<std::string> keys;
    for (auto& [k, v] : r.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"bytes_decrypted", "theme", "files_decrypted",
                                              "last_activity"}));
    EXPECT_EQ(r["bytes_decrypted"], 12);
    EXPECT_EQ(r["files_decrypted"], 3);
    EXPECT_EQ(r["theme"], "dark");
    // Two-space indentation on disk.
    EXPECT_NE(read_text_file(STATS_FILE).find("\n  \"theme\": \"dark\""), std::string::npos);
}

TEST_F(PathsStats, ConcurrentUpdatesAreNotLost) {
    std::vector<std::thread> threads;
    // 4 threads × 25 updates = 100; any lost read-modify-write would leave the count below that.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) stats_inc_encrypt(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(_load_stats()["files_encrypted"], 100);
}

TEST_F(PathsStats, UnwritableConfigNeverFailsTheCaller) {
    _ensure_dirs();
    // Writing must fail here, the update must swallow the error, and the count stays at the
    // default 0.
    fs::create_directory(STATS_FILE);  // a folder where the file should be
    EXPECT_NO_THROW(stats_inc_encrypt(1));
    EXPECT_EQ(_load_stats()["files_encrypted"], 0);
}

// Found by the state_json fuzz target: a counter stored as a double beyond the
// counter's range was converted without a check (undefined behaviour).
TEST_F(PathsStats, CountersOutOfRangeAreClampedAndSaturate) {
    // Each case is the raw stored text plus the counters expected after one stats_inc_encrypt(10).
    struct Case {
        const char* stored;
        std::uint64_t files;  // files_encrypted after one update
        std::uint64_t bytes;  // bytes_encrypted after adding 10
    };
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // 1e30 and 2^64 clamp to max, and adding then stays at max. Negatives clamp to 0, giving 0+1
    // and 0+10. For 2^64-6, adding 10 saturates at max. 2.9 is cut to 2 (then 3), and 4500 becomes
    // 4510.
    const Case cases[] = {
        {R"({"files_encrypted": 1e30, "bytes_encrypted": 1.8446744073709552e19})", max, max},
        {R"({"files_encrypted": -1e30, "bytes_encrypted": -0.5})", 1, 10},
        {R"({"files_encrypted": 18446744073709551615, "bytes_encrypted": 18446744073709551610})",
         max, max},
        {R"({"files_encrypted": 2.9, "bytes_encrypted": 4.5e3})", 3, 4510},
    };
    _ensure_dirs();
    for (const Case& c : cases) {
        std::ofstream(STATS_FILE) << c.stored;
        // Each case overwrites the file first, so no case carries counts into the next one.
        stats_inc_encrypt(10);
        const StatsRecord r = _load_stats();
        EXPECT_EQ(r["files_encrypted"].get<std::uint64_t>(), c.files) << c.stored;
        EXPECT_EQ(r["bytes_encrypted"].get<std::uint64_t>(), c.bytes) << c.stored;
    }
}
