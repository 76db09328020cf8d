#pragma once
// The list of bound drives, kept in KEY_FILE. The first bound identifier is
// the one mixed into file keys; any bound drive counts as present.
#include <optional>
#include <string>
#include <vector>

namespace kaldren {

// Binds the drive at `usb_path` and returns its identifier; no value (and the
// file untouched) when the identifier cannot be computed. Throws SystemError
// when the file cannot be written.
std::optional<std::string> save_usb_config(const std::string& usb_path);
// Every bound identifier in binding order; empty for a missing, unreadable or
// malformed file.
std::vector<std::string> _load_all_usb_ids();
// The first bound identifier.
std::optional<std::string> load_usb_id();
// The path of the first listed drive whose identifier is bound (or equals
// `saved_id`).
std::optional<std::string> find_authorized_usb(
    const std::optional<std::string>& saved_id = std::nullopt);
// Removes a binding; false (file untouched) when `usb_id` was not bound.
// Throws SystemError when the file cannot be written.
bool remove_usb_binding(const std::string& usb_id);

}  // namespace kaldren
