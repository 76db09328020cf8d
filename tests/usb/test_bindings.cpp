/*
 * Exercises the USB binding store end to end: saving a folder binds its identifier and rewrites
 * KEY_FILE, the loaders read the list back, removal drops one identifier, and find_authorized_usb
 * matches bound identifiers against the drives listed now. The fixture swaps the mount table for a
 * lambda over its `mounted` list, so a test plugs and pulls drives by reassigning that list.
 * Expected file contents are rebuilt with bindings_text and compared byte for byte, so layout,
 * member order and escaping are all under test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/errors.h"
#include "core/paths.h"
#include "support/mounts.h"
#include "support/temp_home.h"
#include "usb/bindings.h"
#include "usb/drives.h"
#include "usb/usb_support.h"

namespace fs = std::filesystem;
using namespace kaldren;
using Strings = std::vector<std::string>;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// _ensure_dirs runs first so that KEY_FILE's folder exists; the temporary ofstream then truncates
// and writes the raw text, letting a test plant any content, valid or not.
void write_key_file(std::string_view text) {
    _ensure_dirs();
    std::ofstream(KEY_FILE, std::ios::binary) << text;
}

// Two folders posing as mounted vfat drives, in a mount table the test controls.
class Bindings : public test::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        fs::create_directory(drives_ / "KEY1");
        fs::create_directory(drives_ / "KEY2");
        d1 = drives_ / "KEY1";
        d2 = drives_ / "KEY2";
        // Both folders exist before their identifiers are taken and dereferenced;
        // get_usb_identifier gives none for a missing path.
        id1 = *test::expected_identifier(d1);
        id2 = *test::expected_identifier(d2);
        mounted = {d1, d2};
        // The lambda reads `mounted` on every call instead of copying it, so a later assignment in
        // a test changes what the next drive listing sees; each folder is posed as an rw vfat
        // partition of one device.
        set_partition_source([this] {
            std::vector<Partition> parts;
            for (const std::string& m : mounted) parts.push_back({"/dev/sdz", m, "vfat", "rw"});
            return parts;
        });
    }
    void TearDown() override {
        set_partition_source(nullptr);
        TempHome::TearDown();
    }

    test::TempDir drives_;
    std::string d1, d2, id1, id2;
    Strings mounted;
};

// Rebuilds the exact text a save is expected to write: two-space indents, one quoted identifier
// per line, and a bare [] for an empty list. `primary` goes in verbatim, so callers pass it quoted
// or as null, and `path` is not escaped. For ids {x} the list part reads [, a newline, four spaces
// and "x", a newline, two spaces and ].
std::string bindings_text(const Strings& ids, const std::string& primary, const std::string& path) {
    std::string text = "{\n  \"usb_ids\": [";
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += (i ? ",\n    \"" : "\n    \"") + ids[i] + "\"";
    text += ids.empty() ? "]" : "\n  ]";
    text += ",\n  \"primary\": " + primary + ",\n  \"path\": \"" + path + "\"\n}";
    return text;
}

std::string json_text(const std::string& s) {
    return "\"" + s + "\"";
}

}  // namespace

TEST_F(Bindings, NoFileMeansNoBindings) {
    EXPECT_TRUE(_load_all_usb_ids().empty());
    EXPECT_FALSE(load_usb_id());
    EXPECT_FALSE(find_authorized_usb());
    EXPECT_FALSE(fs::exists(KEY_FILE));
}

TEST_F(Bindings, FirstBindingWritesTheFileAndIsFound) {
    EXPECT_EQ(save_usb_config(d1), id1);
    EXPECT_EQ(read_all(KEY_FILE), bindings_text({id1}, json_text(id1), d1));
    EXPECT_EQ(_load_all_usb_ids(), Strings{id1});
    EXPECT_EQ(load_usb_id(), id1);
    EXPECT_EQ(find_authorized_usb(), d1);
}

TEST_F(Bindings, BindingTwiceKeepsTheListAndRewritesPrimaryAndPath) {
    ASSERT_EQ(save_usb_config(d1), id1);
    ASSERT_EQ(save_usb_config(d2), id2);
    EXPECT_EQ(read_all(KEY_FILE), bindings_text({id1, id2}, json_text(id2), d2));
    // Rebinding d1 neither duplicates nor reorders the list; only primary and path move to the
    // drive just saved.
    EXPECT_EQ(save_usb_config(d1), id1);
    EXPECT_EQ(read_all(KEY_FILE), bindings_text({id1, id2}, json_text(id1), d1));
}

TEST_F(Bindings, SecondDriveIsAppendedAndTheFirstStaysTheKey) {
    save_usb_config(d1);
    save_usb_config(d2);
    EXPECT_EQ(_load_all_usb_ids(), (Strings{id1, id2}));
    // load_usb_id answers with the first listed identifier, id1, even though primary now names
    // id2.
    EXPECT_EQ(load_usb_id(), id1);

    mounted = {d2};  // only the second drive is plugged in
    EXPECT_EQ(find_authorized_usb(), d2);
    mounted = {d2, d1};  // both: the first in the order of the listing
    EXPECT_EQ(find_authorized_usb(), d2);
    mounted = {};
    EXPECT_FALSE(find_authorized_usb());
}

TEST_F(Bindings, RemovingTheFirstMakesTheNextOneTheKey) {
    save_usb_config(d1);
    save_usb_config(d2);
    EXPECT_TRUE(remove_usb_binding(id1));
    EXPECT_EQ(load_usb_id(), id2);
    EXPECT_EQ(read_all(KEY_FILE), bindings_text({id2}, json_text(id2), d2));
    mounted = {d1};  // the removed drive is no longer accepted
    EXPECT_FALSE(find_authorized_usb());
}

TEST_F(Bindings, RemovingThePrimaryMovesItToTheFirstRemaining) {
    save_usb_config(d1);
    save_usb_config(d2);
    EXPECT_TRUE(remove_usb_binding(id2));
    EXPECT_EQ(read_all(KEY_FILE), bindings_text({id1}, json_text(id1), d2));  // path unchanged
}

TEST_F(Bindings, RemovingTheOnlyBindingLeavesAnEmptyList) {
    save_usb_config(d1);
    EXPECT_TRUE(remove_usb_binding(id1));
    ASSERT_TRUE(fs::exists(KEY_FILE));
    // The file stays, with an empty list and a null primary, and keeps the old path.
    EXPECT_EQ(read_all(KEY_FILE), bindings_text({}, "null", d1));
    EXPECT_TRUE(_load_all_usb_ids().empty());
    EXPECT_FALSE(load_usb_id());
    EXPECT_FALSE(find_authorized_usb());
}

TEST_F(Bindings, RemovingAnUnboundIdReturnsFalseAndLeavesTheFile) {
    EXPECT_FALSE(remove_usb_binding(id1));
    EXPECT_FALSE(fs::exists(KEY_FILE));
    save_usb_config(d1);
    const std::string before = read_all(KEY_FILE);
    const auto mtime = fs::last_write_time(KEY_FILE);
    EXPECT_FALSE(remove_usb_binding(id2));
    EXPECT_EQ(read_all(KEY_FILE), before);
    // Equal modification times show that an unbound identifier causes no rewrite at all, not
    // merely an identical one.
    EXPECT_EQ(fs::last_write_time(KEY_FILE), mtime);
}

TEST_F(Bindings, RemovalKeepsOtherMembersInTheirStoredOrder) {
    write_key_file(
        R"({"path": "/old", "note": "caf\u00e9", "usb_ids": ["a", "b"], "primary": "a", "n": [1, {"x": null}]})");
    EXPECT_TRUE(remove_usb_binding("a"));
    EXPECT_EQ(
        read_all(KEY_FILE),
        "{\n  \"path\": \"/old\",\n  \"note\": \"caf\\u00e9\",\n  \"usb_ids\": [\n    \"b\"\n"
        "  ],\n  \"primary\": \"b\",\n  \"n\": [\n    1,\n    {\n      \"x\": null\n    }\n  ]\n}");
    // A "primary" naming another drive is left alone, and a missing one is not added.
    write_key_file(R"({"usb_ids": ["a", "b", "c"], "primary": "c"})");
    EXPECT_TRUE(remove_usb_binding("a"));
    EXPECT_EQ(read_all(KEY_FILE),
              "{\n  \"usb_ids\": [\n    \"b\",\n    \"c\"\n  ],\n  \"primary\": \"c\"\n}");
    write_key_file(R"({"usb_ids": ["a"]})");
    EXPECT_TRUE(remove_usb_binding("a"));
    EXPECT_EQ(read_all(KEY_FILE), "{\n  \"usb_ids\": []\n}");
}

TEST_F(Bindings, OlderSingleBindingFormIsReadAndUpgraded) {
    write_key_file(R"({"usb_id": "old-identifier"})");
    EXPECT_EQ(_load_all_usb_ids(), Strings{"old-identifier"});
    EXPECT_EQ(load_usb_id(), "old-identifier");
    EXPECT_EQ(save_usb_config(d1), id1);
    // The saved file carries only the list form, with the old identifier kept ahead of the new
    // one.
    EXPECT_EQ(read_all(KEY_FILE), bindings_text({"old-identifier", id1}, json_text(id1), d1));

    // When both forms are present the list wins.
    write_key_file(R"({"usb_id": "old", "usb_ids": ["new1", "new2"]})");
    EXPECT_EQ(_load_all_usb_ids(), (Strings{"new1", "new2"}));
}

TEST_F(Bindings, MalformedFileReadsAsNoBindingsAndIsRewrittenByTheNextBinding) {
    // Covered: empty text, an unclosed object, non-object roots, a non-array list, a non-string
    // entry, a null list, a non-string old form, no known member, and an entry holding a byte that
    // is not valid UTF-8.
    for (const char* bad : {"", "{", "[\"a\"]", "\"a\"", R"({"usb_ids": "a"})",
                            R"({"usb_ids": [1]})", R"({"usb_ids": null})", R"({"usb_id": 7})",
                            R"({"other": 1})", "{\"usb_ids\": [\"\xff\"]}"}) {
        write_key_file(bad);
        EXPECT_TRUE(_load_all_usb_ids().empty()) << bad;
        EXPECT_FALSE(load_usb_id()) << bad;
        EXPECT_FALSE(remove_usb_binding("a")) << bad;
        EXPECT_EQ(read_all(KEY_FILE), bad);
    }
    // A save does not repair a malformed file: it replaces it with a fresh one holding only d1.
    EXPECT_EQ(save_usb_config(d1), id1);
    EXPECT_EQ(read_all(KEY_FILE), bindings_text({id1}, json_text(id1), d1));
}

TEST_F(Bindings, NonAsciiPathIsEscaped) {
    const fs::path dir = fs::path(drives_.path()) / "cl\u00e9 \U0001F511";
    fs::create_directory(dir);
    const std::optional<std::string> id = save_usb_config(dir);
    ASSERT_TRUE(id);
    EXPECT_EQ(id, test::expected_identifier(dir));
    const std::string text = read_all(KEY_FILE);
    // The character outside the Basic Multilingual Plane is written as a UTF-16 surrogate pair;
    // the temporary folder's own path is matched as plain text.
    EXPECT_NE(text.find(R"("path": ")" + (drives_.path().string()) + R"(/cl\u00e9 \ud83d\udd11")"),
              std::string::npos)
        << text;
    for (char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST_F(Bindings, UnidentifiableDriveIsNotBound) {
    // A missing folder has no identifier, so the save returns nothing and writes no file.
    EXPECT_FALSE(save_usb_config(drives_ / "missing"));
    EXPECT_FALSE(fs::exists(KEY_FILE));
    EXPECT_TRUE(fs::is_directory(CONFIG_DIR));  // the folders are made first
    save_usb_config(d1);
    const std::string before = read_all(KEY_FILE);
    EXPECT_FALSE(save_usb_config(drives_ / "missing"));
    EXPECT_EQ(read_all(KEY_FILE), before);
}

TEST_F(Bindings, WriteFailureReachesTheCaller) {
    _ensure_dirs();
    // Writing KEY_FILE over a folder fails; the test expects SystemError carrying EISDIR and the
    // folder left in place.
    fs::create_directory(KEY_FILE);  // a folder where the file should be
    try {
        save_usb_config(d1);
        FAIL() << "binding over a folder succeeded";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.code(), EISDIR) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(KEY_FILE));
}

TEST_F(Bindings, RemovalWriteFailureReachesTheCaller) {
    if (test::is_root()) GTEST_SKIP() << "root writes into read-only folders";
    save_usb_config(d1);
    const std::string before = read_all(KEY_FILE);
    // With read and search rights only, entries in CONFIG_DIR can be neither created, renamed nor
    // removed, and the removal is expected to throw.
    fs::permissions(CONFIG_DIR, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(remove_usb_binding(id1), SystemError);
    // EXPECT_THROW is not fatal, so the rights are restored whatever happened, before the
    // unchanged content is checked.
    fs::permissions(CONFIG_DIR, fs::perms::owner_all);
    EXPECT_EQ(read_all(KEY_FILE), before);
}

TEST_F(Bindings, FolderThatIsNotAListedDriveIsNeverFound) {
    fs::create_directory(fs::path(d1) / "sub");
    // Both saves succeed, but a sub-folder and the drive written with a trailing slash give
    // identifiers other than id1, so neither matches the listed d1.
    ASSERT_TRUE(save_usb_config(d1 + "/sub"));
    ASSERT_TRUE(save_usb_config(d1 + "/"));  // the drive, written another way
    EXPECT_FALSE(find_authorized_usb());
    // A saved identifier is accepted like a bound one.
    EXPECT_EQ(find_authorized_usb(id1), d1);
}

TEST_F(Bindings, ReadersNeverMeetAHalfWrittenFile) {
    ASSERT_TRUE(save_usb_config(d1));
    std::atomic<bool> done = false;
    std::atomic<int> empty_reads = 0, reads = 0;
    // The reader counts reads that found no bindings while the writer alternates between two
    // drives; any torn or truncated file would read as empty.
    std::thread reader([&] {
        while (!done) {
            if (_load_all_usb_ids().empty()) ++empty_reads;
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i) save_usb_config(i % 2 ? d1 : d2);
    done = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(empty_reads, 0);
}

TEST_F(Bindings, RealTmpfsUnderMntIsBoundAndFound) {
    if (!test::is_root()) GTEST_SKIP() << "needs root to mount a tmpfs under /mnt";
    test::TmpfsMount mount("1m");
    if (!mount.ok()) GTEST_SKIP() << mount.reason();
    const std::string drive = mount.path().string();
    // From here the real mount table is used, so the tmpfs must be listed by the live drive scan.
    set_partition_source(nullptr);  // the live mount table

    const Strings drives = list_usb_drives();
    ASSERT_NE(std::find(drives.begin(), drives.end(), drive), drives.end());
    const std::optional<std::string> id = save_usb_config(drive);
    ASSERT_TRUE(id);
    EXPECT_EQ(id, test::expected_identifier(drive));
    EXPECT_EQ(load_usb_id(), id);
    EXPECT_EQ(find_authorized_usb(), drive);

    mount.unmount();
    EXPECT_FALSE(find_authorized_usb());
}
