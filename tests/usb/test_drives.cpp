/*
 * Tests how drives are chosen from a list of partitions, how a mount table file is parsed, and how
 * a drive is identified. select_usb_drives takes a system name and applies one rule for Windows,
 * one for Darwin and one for everything else; list_usb_drives applies the selection to whatever
 * set_partition_source supplies; get_usb_identifier turns a path into a hex digest. The fixture
 * resets the partition source after every test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "core/errors.h"
#include "support/mounts.h"
#include "support/temp_home.h"
#include "usb/drives.h"
#include "usb/usb_support.h"

namespace fs = std::filesystem;
using namespace kaldren;
using Strings = std::vector<std::string>;

namespace {

// Restores the live mount table whatever a test did.
class Drives : public ::testing::Test {
  protected:
    void TearDown() override { set_partition_source(nullptr); }
};

}  // namespace

TEST_F(Drives, WindowsListsDevicesWhoseOptionsSayRemovable) {
    const std::vector<Partition> parts = {
        {"E:\\", "mount-E", "FAT32", "rw,removable"},
        {"C:\\", "C:\\", "NTFS", "rw,fixed"},
        {"F:\\", "F:\\", "exFAT", "RW,REMOVABLE"},
        {"G:\\", "G:\\", "NTFS", "rw,fixed,Removable"},
        {"E:\\", "mount-E", "FAT32", "rw,removable"},  // listed again: no duplicate removal
        {"H:\\", "H:\\", "", ""},
    };
    // "removable" is matched in any case and anywhere in the options; the device, not the mount
    // point, is returned, and empty options never match.
    EXPECT_EQ(select_usb_drives("Windows", parts), (Strings{"E:\\", "F:\\", "G:\\", "E:\\"}));
}

TEST_F(Drives, DarwinListsEveryVolumeButTheVolumesFolder) {
    const std::vector<Partition> parts = {
        {"/dev/disk1s1", "/", "apfs", "local"},
        {"/dev/disk2s1", "/Volumes", "msdos", "local"},
        {"/dev/disk3s1", "/Volumes/KEY", "msdos", "local"},
        {"/dev/disk4s1", "/Volumes/Backup Disk", "apfs", "local"},
        {"/dev/disk3s1", "/Volumes/KEY", "msdos", "local"},
        {"/dev/disk5s1", "/media/usb", "vfat", "rw"},
    };
    // The volumes do not exist here: macOS lists them without looking at them.
    EXPECT_EQ(select_usb_drives("Darwin", parts),
              (Strings{"/Volumes/KEY", "/Volumes/Backup Disk", "/Volumes/KEY"}));
}

TEST_F(Drives, LinuxListsListedTypesThatAreExistingFoldersOnce) {
    test::TempDir tmp;
    for (const char* d : {"a", "b", "c", "d", "e", "f", "g"}) fs::create_directory(tmp / d);
    // A plain file is made to show that a listed type alone is not enough.
    std::ofstream(tmp / "plain-file") << "x";
    const std::string a = tmp / "a", b = tmp / "b", c = tmp / "c", d = tmp / "d", e = tmp / "e",
                      f = tmp / "f", g = tmp / "g";
    const std::vector<Partition> parts = {
        {"/dev/vda", "/", "ext4", "rw"},
        {"/dev/sdb1", a, "vfat", "rw"},
        {"/dev/sdb2", b, "VFAT", "rw"},  // types compare lower-cased
        {"/dev/sdc1", c, "ext4", "rw"},  // an internal data partition counts too
        {"tmpfs", d, "tmpfs", "rw"},     // neither a usb type nor a usb place
        {"none", e, "", "rw"},           // no type at all
        {"/dev/sdd1", (tmp / "gone").string(), "vfat", "rw"},  // not an existing folder
        {"/dev/sdd2", (tmp / "plain-file").string(), "exfat", "rw"},
        {"/dev/sdb1", a, "vfat", "rw"},  // the first occurrence wins
        {"/dev/sde1", f, "fuseblk", "rw"},
        {"/dev/sde2", g, "HfsPlus", "rw"},
        {"/dev/sdf1", a, "ntfs", "rw"},
    };
    // Mount points come back in table order: a repeated folder keeps its first entry, and d, e,
    // the missing path and the plain file fall out.
    const Strings expected = {a, b, c, f, g};
    EXPECT_EQ(select_usb_drives("Linux", parts), expected);
    // Any other system takes the same rules.
    EXPECT_EQ(select_usb_drives("FreeBSD", parts), expected);
    EXPECT_EQ(select_usb_drives("", parts), expected);
}

TEST_F(Drives, LinuxAcceptsEveryListedType) {
    test::TempDir tmp;
    std::vector<Partition> parts;
    Strings expected;
    // Every type in this list must be accepted, each on a folder of its own.
    for (const char* type : {"ntfs-3g", "udf", "ext2", "ext3", "ext4", "ntfs", "vfat", "exfat",
                             "fuseblk", "hfsplus"}) {
        fs::create_directory(tmp / type);
        parts.push_back({"/dev/x", tmp / type, type, "rw"});
        expected.push_back(tmp / type);
    }
    // Lower-casing is Unicode's: the Kelvin sign becomes a plain "k".
    fs::create_directory(tmp / "kelvin");
    parts.push_back({"/dev/x", tmp / "kelvin", "FUSEBL\u212a", "rw"});
    expected.push_back(tmp / "kelvin");
    // ntfs3 and vfat2 are rejected, so a type must match a listed one whole, not by prefix.
    for (const char* type : {"tmpfs", "btrfs", "xfs", "nfs", "ntfs3", "vfat2"}) {
        fs::create_directory(tmp / type);
        parts.push_back({"/dev/x", tmp / type, type, "rw"});
    }
    EXPECT_EQ(select_usb_drives("Linux", parts), expected);
}

TEST_F(Drives, LinuxMediaAndMntPlacesQualifyWhateverTheType) {
    if (!test::is_root()) GTEST_SKIP() << "needs root to create folders under /mnt, /media, /run";
    // /run/media is removed at the end only if this test made it.
    const bool had_run_media = fs::exists("/run/media");
    fs::create_directories("/media");
    fs::create_directories("/run/media");
    {
        // The scratch folders live in this block, so their destructors have run before /run/media
        // may be removed.
        test::ScratchDir mnt("/mnt"), media("/media"), run_media("/run/media");
        ASSERT_TRUE(mnt.ok() && media.ok() && run_media.ok());
        const std::vector<Partition> parts = {
            {"tmpfs", mnt.path(), "tmpfs", "rw"},
            {"server:/x", media.path(), "nfs", "rw"},
            {"none", run_media.path(), "", "rw"},
            {"tmpfs", "/mnt", "tmpfs", "rw"},  // the place itself, without a trailing "/"
            {"tmpfs", "/media", "tmpfs", "rw"},
            {"tmpfs", (mnt.path() / "missing").string(), "tmpfs", "rw"},
            {"tmpfs", mnt.path(), "tmpfs", "rw"},
        };
        // Below /mnt, /media and /run/media any type counts, even none; the places themselves, the
        // missing folder and the repeat are dropped.
        EXPECT_EQ(select_usb_drives("Linux", parts),
                  (Strings{mnt.path(), media.path(), run_media.path()}));
    }
    if (!had_run_media) fs::remove("/run/media");
}

TEST_F(Drives, MountTableDecodesEscapedCharacters) {
    test::TempDir tmp;
    const fs::path table = tmp / "mounts";
    // Spaces, tabs and backslashes in a mount point appear as three-digit octal escapes: \040,
    // \011 and \134.
    std::ofstream(table) << "/dev/sdb1 /media/user/My\\040Key vfat rw,nosuid,nodev 0 0\n"
                            "tmpfs /tmp tmpfs rw,relatime 0 0\n"
                            "/dev/sdc1 /mnt/tab\\011and\\134back ext4 rw 0 0\n"
                            "none /mnt/x\n"  // no type
                            "# a comment line\n"
                            "/dev/sdd1 /mnt/last exfat ro 0 0\n";
    const std::vector<Partition> parts = read_mount_table(table.c_str());
    // The comment line is skipped and the two-field line kept, so five of six lines become
    // partitions.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].device, "/dev/sdb1");
    EXPECT_EQ(parts[0].mountpoint, "/media/user/My Key");
    EXPECT_EQ(parts[0].fstype, "vfat");
    EXPECT_EQ(parts[0].opts, "rw,nosuid,nodev");
    EXPECT_EQ(parts[1].mountpoint, "/tmp");
    EXPECT_EQ(parts[2].mountpoint, "/mnt/tab\tand\\back");
    EXPECT_EQ(parts[3].mountpoint, "/mnt/x");
    // A missing type reads as an empty string; options come from the fourth field and the trailing
    // numbers are ignored.
    EXPECT_EQ(parts[3].fstype, "");
    EXPECT_EQ(parts.back().mountpoint, "/mnt/last");
    EXPECT_EQ(parts.back().opts, "ro");
}

TEST_F(Drives, MissingMountTableThrows) {
    test::TempDir tmp;
    // A missing table throws SystemError instead of giving an empty list.
    EXPECT_THROW(read_mount_table((tmp / "none").c_str()), SystemError);
}

TEST_F(Drives, ListUsesTheInjectedSourceAndNeverFails) {
    test::TempDir tmp;
    fs::create_directory(tmp / "stick");
    const std::string stick = tmp / "stick";
    set_partition_source([&] {
        return std::vector<Partition>{{"/dev/sdz1", stick, "vfat", "rw"},
                                      {"/dev/vda", "/", "ext4", "rw"}};
    });
    // The vfat stick is kept and the ext4 root dropped.
    EXPECT_EQ(list_usb_drives(), Strings{stick});

    set_partition_source([]() -> std::vector<Partition> { throw std::runtime_error("no table"); });
    // A source that throws gives an empty list; the exception does not reach the caller.
    EXPECT_TRUE(list_usb_drives().empty());

    set_partition_source(nullptr);
    // The live table's contents vary by machine, so only general properties are checked.
    for (const std::string& drive : list_usb_drives()) {
        EXPECT_NE(drive, "/");
        EXPECT_TRUE(fs::is_directory(drive)) << drive;
    }
}

TEST_F(Drives, IdentifierIsDigestOfDeviceHostAndPathAsGiven) {
    test::TempDir tmp;
    fs::create_directory(tmp / "KEY");
    const std::string path = tmp / "KEY";
    const std::optional<std::string> id = get_usb_identifier(path);
    ASSERT_TRUE(id);
    EXPECT_EQ(id, test::expected_identifier(path));
    // 64 lowercase hex digits, the width of a 256-bit digest.
    EXPECT_EQ(id->size(), 64u);
    EXPECT_TRUE(std::all_of(id->begin(), id->end(),
                            [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }));
    EXPECT_EQ(get_usb_identifier(path), id);  // no state: the same answer again

    // Another way of writing the same folder is another identifier.
    const std::optional<std::string> slash = get_usb_identifier(path + "/");
    ASSERT_TRUE(slash);
    EXPECT_NE(slash, id);
    EXPECT_EQ(slash, test::expected_identifier(path + "/"));
    // A link to the folder is yet another way of naming it, so its identifier differs too.
    fs::create_directory_symlink(path, tmp / "link");
    EXPECT_NE(get_usb_identifier(tmp / "link"), id);
    EXPECT_EQ(get_usb_identifier(tmp / "link"), test::expected_identifier(tmp / "link"));
}

TEST_F(Drives, NoIdentifierForAPathThatCannotBeExamined) {
    test::TempDir tmp;
    EXPECT_FALSE(get_usb_identifier(tmp / "missing"));
    EXPECT_FALSE(get_usb_identifier(""));
    // The length argument keeps the embedded NUL, which a C string would cut at; such a path
    // cannot be examined either.
    EXPECT_FALSE(get_usb_identifier(std::string(tmp.path()) + std::string("\0x", 2)));
}

TEST_F(Drives, MountedTmpfsUnderMntIsListedAndIdentified) {
    if (!test::is_root()) GTEST_SKIP() << "needs root to mount a tmpfs under /mnt";
    test::TmpfsMount mount("1m");
    if (!mount.ok()) GTEST_SKIP() << mount.reason();
    const std::string drive = mount.path().string();
    set_partition_source(nullptr);

    const Strings drives = list_usb_drives();
    EXPECT_EQ(std::count(drives.begin(), drives.end(), drive), 1);
    const std::optional<std::string> id = get_usb_identifier(drive);
    ASSERT_TRUE(id);
    EXPECT_EQ(id, test::expected_identifier(drive));
    // The mount has a device number of its own, so its identifier differs
    // from that of the bare folder it is mounted on.
    struct stat mounted {
    }, parent{};
    ASSERT_EQ(::stat(drive.c_str(), &mounted), 0);
    ASSERT_EQ(::stat("/mnt", &parent), 0);
    // Differing st_dev confirms the folder really is a separate mount.
    EXPECT_NE(mounted.st_dev, parent.st_dev);

    mount.unmount();  // the drive is pulled out
    const Strings after = list_usb_drives();
    EXPECT_EQ(std::count(after.begin(), after.end(), drive), 0);
    // After unmount the path names the bare folder again, with another device number, so its
    // identifier changes.
    EXPECT_NE(get_usb_identifier(drive), id);
}
