#pragma once
// Which mounted drives could serve as the hardware key, and the identifier of
// a drive on this computer. The identifier is mixed into every file key, so
// its formula never changes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaldren {

// One entry of the system's list of mounted file systems.
struct Partition {
    std::string device, mountpoint, fstype, opts;
};

// The drives among `parts` that qualify under the rules of the system named
// `os_name` ("Windows", "Darwin", "Linux" or anything else), in their order.
// Looks at the file system only to check that a mount point is a directory.
std::vector<std::string> select_usb_drives(std::string_view os_name,
                                           const std::vector<Partition>& parts);

// The mount table at `path` (e.g. /proc/self/mounts) with its octal escapes
// (\040 for a blank and so on) decoded. Throws SystemError when it cannot be
// opened.
std::vector<Partition> read_mount_table(const char* path);

// The drive paths that could be a key, from one query of the mount table.
// Never fails: on any failure it returns what it had gathered.
std::vector<std::string> list_usb_drives();

// Replaces the source of the mount table that list_usb_drives reads, for
// tests; nullptr restores the live /proc/self/mounts.
void set_partition_source(std::function<std::vector<Partition>()> source);

// Lowercase hex SHA-256 of "{st_dev}:{host name}:{mount_path}", the path taken
// exactly as given; no value when the path cannot be examined.
std::optional<std::string> get_usb_identifier(const std::string& mount_path);

}  // namespace kaldren
