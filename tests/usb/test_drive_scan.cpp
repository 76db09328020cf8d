/*
 * Tests the scan of a drive for encrypted containers and the listing of locked attempt counters.
 * Containers are mostly built by hand with v1_container, so each header field and size is known,
 * and their modification times are set so the minute shown per file can be predicted. The scan is
 * expected to walk the tree, keep files by name, judge each by its header alone, total counts and
 * bytes, and sort the entries; get_locked_attempt_files reads the counter files in ATTEMPTS_DIR.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/paths.h"
#include "engine/file_ops.h"
#include "support/mounts.h"
#include "support/temp_home.h"
#include "usb/drive_scan.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

const std::string kTooSmall = "corrupted: File is too small or severely corrupted.";
const std::string kBadMagic = "corrupted: Not a valid KALDREN encrypted file.";
const std::string kNoTime = "\u2014";

// A minute boundary (a multiple of 60 seconds since the epoch), so that
// T+10 and T+50 fall into the same local minute in every whole-minute zone.
constexpr std::time_t kMinute = 1'700'000'040;

// Appends x little-endian, low byte first: 0x0107 becomes 0x07 then 0x01.
void put_u16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xff));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// A version-1 container laid out by hand: magic, version, limit, salt, nonce,
// tag and a body of `body` bytes. Its header parses; its body means nothing.
std::vector<std::uint8_t> v1_container(std::uint16_t max_attempts, std::size_t body) {
    // Eight magic bytes and version 1, then the 16-bit limit, then 44 + body random bytes, so the
    // container is 55 + body bytes long; v1_container(0, 0) is 55 bytes.
    std::vector<std::uint8_t> v{'K', 'A', 'L', 'D', 'R', 'E', 'N', '2', 1};
    put_u16(v, max_attempts);
    const std::vector<std::uint8_t> rest = test::random_data(44 + body, 7);
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

// Sets both access and modification time to t, following a symlink since no flag is given; the
// ASSERT ends only this helper, not the calling test.
void set_mtime(const fs::path& p, std::time_t t) {
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0) << p;
}

// Formats t as the scan is expected to show it: local time to the minute, with std::tm counting
// years from 1900 and months from 0. Seconds are dropped, so kMinute + 10 and kMinute + 50 give
// the same text.
std::string local_minute(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return buf;
}

void write_container(const fs::path& p, std::uint16_t limit, std::size_t body, std::time_t mtime) {
    test::write_bytes(p, v1_container(limit, body));
    set_mtime(p, mtime);
}

class DriveScan : public test::TempHome {
  protected:
    test::TempDir drive_;
};

}  // namespace

TEST_F(DriveScan, EmptyTreeAndMissingPathGiveEmptyResults) {
    fs::create_directories(drive_.path() / "a" / "b");
    std::ofstream(drive_.path() / "a" / "notes.txt") << "plain";
    // A tree holding only non-matching files and a root that does not exist both give all-zero
    // results rather than an error.
    for (const fs::path& p : {drive_.path(), drive_.path() / "does-not-exist"}) {
        const DriveScanResult r = scan_usb_for_kaldren(p);
        EXPECT_EQ(r.total, 0u);
        EXPECT_EQ(r.valid, 0u);
        EXPECT_EQ(r.corrupted, 0u);
        EXPECT_EQ(r.total_bytes, 0u);
        EXPECT_TRUE(r.files.empty());
    }
}

TEST_F(DriveScan, SelectsOnlyFilesEndingInTheExtensionCaseSensitively) {
    const fs::path root = drive_.path();
    write_container(root / "upper.KALDREN", 0, 10, kMinute);
    write_container(root / "mixed.Kaldren", 0, 10, kMinute);
    // Only the lowercase suffix counts, and a bare name equal to the extension without its dot
    // does not.
    write_container(root / "kaldren", 0, 10, kMinute);
    // A folder named like a container is not one, but its contents are walked.
    fs::create_directories(root / "box.kaldren");
    write_container(root / "box.kaldren" / "inner.kaldren", 0, 10, kMinute);
    // A link to a folder is not entered.
    fs::create_directories(drive_.path() / "elsewhere");
    write_container(root / "elsewhere" / "seen-once.kaldren", 0, 10, kMinute);
    // Since the link is not followed, seen-once.kaldren is found once, through its real folder.
    fs::create_directory_symlink(root / "elsewhere", root / "link-to-folder");

    const DriveScanResult r = scan_usb_for_kaldren(root);
    ASSERT_EQ(r.total, 2u);
    std::vector<std::string> paths;
    for (const DriveScanEntry& e : r.files) paths.push_back(e.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
              (std::vector<std::string>{(root / "box.kaldren" / "inner.kaldren").string(),
                                        (root / "elsewhere" / "seen-once.kaldren").string()}));
}

TEST_F(DriveScan, CorruptedFilesCarryTheParserMessageTheirSizeAndNoTime) {
    const fs::path root = drive_.path();
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string status;
    };
    // v1_container(0, 0) is 55 bytes, so 54 keeps the magic but cuts the header short.
    std::vector<std::uint8_t> short_magic = v1_container(0, 0);
    short_magic.resize(54);  // begins with the magic, one byte short of the smallest header
    std::vector<std::uint8_t> bad_magic = v1_container(0, 100);
    bad_magic[0] = 'X';
    std::vector<std::uint8_t> version5 = v1_container(0, 100);
    // Index 0 is the first magic byte and index 8, just after the eight magic bytes, the version.
    version5[8] = 5;
    // Version 3 cut inside its length field: a read error, not a parse message.
    std::vector<std::uint8_t> cut_v3 = v1_container(0, 0);
    cut_v3[8] = 3;
    cut_v3.resize(59);
    const std::vector<Case> cases = {
        {"short.kaldren", short_magic, kTooSmall},
        {"empty.kaldren", {}, kTooSmall},
        {"magic.kaldren", bad_magic, kBadMagic},
        {"v5.kaldren", version5,
         "corrupted: Unknown file format version: 5. Update KALDREN to open this file."},
        {"cut.kaldren", cut_v3, ""},
    };
    // Maps each full path to its case so entries can be checked in whatever order the scan returns
    // them; the pointers stay valid because `cases` is not changed afterwards.
    std::map<std::string, const Case*> by_path;
    for (const Case& c : cases) {
        test::write_bytes(root / c.name, c.bytes);
        by_path[(root / c.name).string()] = &c;
    }

    const DriveScanResult r = scan_usb_for_kaldren(root);
    ASSERT_EQ(r.total, cases.size());
    EXPECT_EQ(r.corrupted, cases.size());
    EXPECT_EQ(r.valid, 0u);
    std::uint64_t bytes = 0;
    for (const DriveScanEntry& e : r.files) {
        ASSERT_TRUE(by_path.count(e.path)) << e.path;
        const Case& c = *by_path[e.path];
        // An empty expected status fixes only the prefix, since the read error's text is not
        // pinned down.
        if (c.status.empty()) {
            EXPECT_TRUE(e.status.starts_with("corrupted: ")) << e.status;
            EXPECT_GT(e.status.size(), std::string("corrupted: ").size());
        } else {
            EXPECT_EQ(e.status, c.status) << c.name;
        }
        // Even corrupted entries report their real size on disk, with no limit (-1) and no time.
        EXPECT_EQ(e.size, c.bytes.size()) << c.name;
        EXPECT_EQ(e.max_attempts, -1) << c.name;
        EXPECT_EQ(e.mtime, kNoTime) << c.name;
        bytes += c.bytes.size();
    }
    EXPECT_EQ(r.total_bytes, bytes);
}

TEST_F(DriveScan, UnreadableEntryIsCorruptedWithSizeZeroAndTheSystemMessage) {
    // A dangling link is picked by its name, but reading through it fails, so it is corrupted with
    // size 0 and the system's message.
    fs::create_symlink(drive_.path() / "gone", drive_.path() / "dangling.kaldren");
    const DriveScanResult r = scan_usb_for_kaldren(drive_.path());
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.corrupted, 1u);
    EXPECT_EQ(r.files[0].size, 0u);
    EXPECT_EQ(r.files[0].max_attempts, -1);
    EXPECT_EQ(r.files[0].mtime, kNoTime);
    EXPECT_EQ(r.files[0].status.rfind("corrupted: No such file or directory", 0), 0u)
        << r.files[0].status;
}

TEST_F(DriveScan, IntactHeaderWithDamagedBodyCountsAsValid) {
    const fs::path plain = drive_.path() / "report.txt";
    test::write_bytes(plain, test::random_data(5000, 3));
    // The last argument to encrypt_file is expected back as max_attempts below.
    const fs::path container = encrypt_file(plain, "pw", std::string(64, 'a'), 7);
    std::vector<std::uint8_t> bytes = test::read_bytes(container);
    // Flips one byte in every 97 from offset 60 on; the file still counts as valid, so the scan
    // reads the header and not the body.
    for (std::size_t i = 60; i < bytes.size(); i += 97) bytes[i] ^= 0x5a;
    test::write_bytes(container, bytes);
    set_mtime(container, kMinute + 10);

    const DriveScanResult r = scan_usb_for_kaldren(drive_.path());
    ASSERT_EQ(r.files.size(), 1u);
    const DriveScanEntry& e = r.files[0];
    EXPECT_EQ(e.status, "valid");
    EXPECT_EQ(e.max_attempts, 7);
    EXPECT_EQ(e.size, bytes.size());
    EXPECT_EQ(e.path, container.string());
    // The minute is compared through the same local-time formatting, so the expectation follows
    // the test machine's time zone.
    EXPECT_EQ(e.mtime, local_minute(kMinute + 10));
    EXPECT_EQ(r.valid, 1u);
    EXPECT_EQ(r.total_bytes, bytes.size());
}

TEST_F(DriveScan, SortsCorruptedFirstThenNewestMinuteFirstKeepingWalkOrderOnTies) {
    const fs::path root = drive_.path();
    // Files of a folder come before its sub-folders in the walk, so the walk
    // order here is: root's files (in any listing order), then "sub"'s file.
    write_container(root / "old.kaldren", 1, 5, kMinute - 3600);
    write_container(root / "early-in-minute.kaldren", 2, 5, kMinute + 10);
    test::write_bytes(root / "bad.kaldren", {1, 2, 3});
    fs::create_directories(root / "sub");
    // Later within the same minute: sorting on seconds would put it first.
    write_container(root / "sub" / "late-in-minute.kaldren", 3, 5, kMinute + 50);
    test::write_bytes(root / "sub" / "bad2.kaldren", {});
    write_container(root / "sub" / "new.kaldren", 4, 5, kMinute + 7200);

    const DriveScanResult r = scan_usb_for_kaldren(root);
    ASSERT_EQ(r.files.size(), 6u);
    std::vector<std::string> names;
    for (const DriveScanEntry& e : r.files) names.push_back(fs::path(e.path).filename().string());
    // Corrupted first, bad before bad2 by walk order; then by minute, newest first: new, the two
    // files sharing kMinute's minute in walk order, then old.
    EXPECT_EQ(names, (std::vector<std::string>{"bad.kaldren", "bad2.kaldren", "new.kaldren",
                                               "early-in-minute.kaldren", "late-in-minute.kaldren",
                                               "old.kaldren"}));
    EXPECT_EQ(r.files[2].max_attempts, 4);
    EXPECT_EQ(r.files[3].mtime, r.files[4].mtime);
    EXPECT_EQ(r.valid, 4u);
    EXPECT_EQ(r.corrupted, 2u);
    // Four containers of 55 + 5 = 60 bytes, plus the 3-byte and the empty bad files: 243 bytes.
    EXPECT_EQ(r.total_bytes, 4u * (55 + 5) + 3u);
}

TEST_F(DriveScan, ScansTheRootOfAMountedDrive) {
    test::TmpfsMount drive("1m");
    if (!drive.ok()) GTEST_SKIP() << "needs root to mount a tmpfs: " << drive.reason();
    write_container(drive.path() / "a.kaldren", 3, 100, kMinute);
    const DriveScanResult r = scan_usb_for_kaldren(drive.path());
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].path, (drive.path() / "a.kaldren").string());
    EXPECT_EQ(r.files[0].max_attempts, 3);
}

TEST_F(DriveScan, LockInventoryListsSlotsWithIntegerCounts) {
    EXPECT_TRUE(get_locked_attempt_files().empty());  // no ATTEMPTS_DIR yet
    _ensure_dirs();
    // An absent and an empty ATTEMPTS_DIR both give an empty list.
    EXPECT_TRUE(get_locked_attempt_files().empty());
    const std::map<std::string, std::string> slots = {
        {"aaaaaaaaaaaaaaaaaaaaaaaa", "3"},
        {"bbbbbbbbbbbbbbbbbbbbbbbb", " 12\n"},
        {"cccccccccccccccccccccccc", "letters"},
        {"dddddddddddddddddddddddd", ""},
        {"eeeeeeeeeeeeeeeeeeeeeeee", "4.5"},
        // A replacement being written is not a slot of its own.
        {".aaaaaaaaaaaaaaaaaaaaaaaa.~kaltmpqwerty", "9"},
    };
    // Each slot file holds its text; the folder made next has a slot-like name but is not a file.
    for (const auto& [name, text] : slots) std::ofstream(ATTEMPTS_DIR / name) << text;
    fs::create_directories(ATTEMPTS_DIR / "ffffffffffffffffffffffff");

    std::map<std::string, long long> got;
    for (const LockedCounter& c : get_locked_attempt_files()) {
        EXPECT_EQ(c.slot.parent_path(), ATTEMPTS_DIR);
        got[c.slot.filename().string()] = c.count;
    }
    // Only whole-number texts count, with surrounding whitespace allowed, as in "3" and " 12\n";
    // letters, an empty text, a decimal, the temporary file and the folder are left out.
    EXPECT_EQ(got, (std::map<std::string, long long>{{"aaaaaaaaaaaaaaaaaaaaaaaa", 3},
                                                     {"bbbbbbbbbbbbbbbbbbbbbbbb", 12}}));

    // Listing order is the folder's own.
    std::vector<std::string> listing;
    for (const auto& entry : fs::directory_iterator(ATTEMPTS_DIR)) {
        const std::string n = entry.path().filename().string();
        // Only the two accepted slots are kept, so the listing can be compared with the result
        // directly.
        if (n == "aaaaaaaaaaaaaaaaaaaaaaaa" || n == "bbbbbbbbbbbbbbbbbbbbbbbb")
            listing.push_back(n);
    }
    std::vector<std::string> order;
    for (const LockedCounter& c : get_locked_attempt_files())
        order.push_back(c.slot.filename().string());
    EXPECT_EQ(order, listing);
}
