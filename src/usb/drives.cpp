#include "usb/drives.h"

#include <mntent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/digest.h"
#include "core/errors.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

// File systems that removable media usually carry; a partition of one of these
// types qualifies wherever it is mounted.
constexpr std::array<std::string_view, 10> kUsbFsTypes = {
    "ntfs-3g", "udf", "ext2", "ext3", "ext4", "ntfs", "vfat", "exfat", "fuseblk", "hfsplus"};
constexpr std::array<std::string_view, 3> kUsbMountPrefixes = {"/media/", "/run/media/", "/mnt/"};

std::mutex source_mutex;
std::function<std::vector<Partition>()> partition_source;

// Full Unicode lower-casing, so that a type or option written in any case
// compares equal to the lower-case names above.
std::string lower(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::vector<Partition> live_partitions() {
    return read_mount_table("/proc/self/mounts");
}

std::string os_name() {
    struct utsname u {};
    if (::uname(&u) != 0) return {};
    return u.sysname;
}

bool is_existing_dir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

std::vector<std::string> select_usb_drives(std::string_view os,
                                           const std::vector<Partition>& parts) {
    std::vector<std::string> drives;
    try {
        for (const Partition& p : parts) {
            if (os == "Windows") {
                if (lower(p.opts).find("removable") != std::string::npos)
                    drives.push_back(p.device);
            } else if (os == "Darwin") {
                if (p.mountpoint.starts_with("/Volumes") && p.mountpoint != "/Volumes")
                    drives.push_back(p.mountpoint);
            } else {
                const std::string type = lower(p.fstype);
                const bool usb_place = std::any_of(
                    kUsbMountPrefixes.begin(), kUsbMountPrefixes.end(),
                    [&](std::string_view pre) { return p.mountpoint.starts_with(pre); });
                const bool usb_type =
                    std::find(kUsbFsTypes.begin(), kUsbFsTypes.end(), type) != kUsbFsTypes.end();
                if ((usb_place || usb_type) && is_existing_dir(p.mountpoint) &&
                    p.mountpoint != "/" &&
                    std::find(drives.begin(), drives.end(), p.mountpoint) == drives.end())
                    drives.push_back(p.mountpoint);
            }
        }
    } catch (...) {
        // The drive-status poll relies on this never failing; keep what we have.
    }
    return drives;
}

std::vector<Partition> read_mount_table(const char* path) {
    std::unique_ptr<FILE, int (*)(FILE*)> table(::setmntent(path, "r"), ::endmntent);
    if (!table) throw_errno(path);
    // getmntent_r, not getmntent: the window and the tray poll from different
    // threads. Mount options of overlay file systems can be long, and a line
    // longer than the buffer would lose its tail.
    std::vector<char> buf(1 << 16);
    std::vector<Partition> parts;
    struct mntent ent {};
    while (::getmntent_r(table.get(), &ent, buf.data(), static_cast<int>(buf.size()))) {
        parts.push_back(Partition{ent.mnt_fsname ? ent.mnt_fsname : "",
                                  ent.mnt_dir ? ent.mnt_dir : "", ent.mnt_type ? ent.mnt_type : "",
                                  ent.mnt_opts ? ent.mnt_opts : ""});
    }
    return parts;
}

std::vector<std::string> list_usb_drives() {
    try {
        std::function<std::vector<Partition>()> source;
        {
            std::lock_guard lock(source_mutex);
            source = partition_source;
        }
        const std::vector<Partition> parts = source ? source() : live_partitions();
        return select_usb_drives(os_name(), parts);
    } catch (...) {
        return {};
    }
}

void set_partition_source(std::function<std::vector<Partition>()> source) {
    std::lock_guard lock(source_mutex);
    partition_source = std::move(source);
}

std::optional<std::string> get_usb_identifier(const std::string& mount_path) {
    try {
        // A path with a NUL in it names nothing the system could examine.
        if (mount_path.find('\0') != std::string::npos) return std::nullopt;
        struct stat st {};
        if (::stat(mount_path.c_str(), &st) != 0) return std::nullopt;
        struct utsname u {};
        if (::uname(&u) != 0) return std::nullopt;
        const std::string text = std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                                 u.nodename + ":" + mount_path;
        return sha256_hex(text);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace kaldren
