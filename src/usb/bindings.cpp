#include "usb/bindings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

#include "core/digest.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/state_json.h"
#include "usb/drives.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace kaldren {

namespace {

// Two-space indentation with every non-ASCII character escaped. A drive path
// that is not UTF-8 is stored with replacement characters: the "path" member
// is only informational, and failing the binding over it would help nobody.
std::string dump_bindings(const ordered_json& data) {
    return data.dump(2, ' ', true, ordered_json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> _load_all_usb_ids() {
    std::vector<std::string> ids;
    try {
        std::error_code ec;
        if (!fs::exists(KEY_FILE, ec)) return ids;
        // Writers replace the file atomically, so a reader sees one whole
        // version of it; anything unexpected reads as no bindings.
        const ordered_json data = parse_state_json<ordered_json>(read_text_file(KEY_FILE));
        if (!data.is_object()) return ids;
        if (const auto it = data.find("usb_ids"); it != data.end()) {
            if (!it->is_array()) return ids;
            for (const ordered_json& id : *it) {
                if (!id.is_string()) return {};
                ids.push_back(id.get<std::string>());
            }
        } else if (const auto old = data.find("usb_id"); old != data.end()) {
            // The older single-binding form of the file.
            if (old->is_string()) ids.push_back(old->get<std::string>());
        }
    } catch (...) {
        return {};
    }
    return ids;
}

std::optional<std::string> load_usb_id() {
    std::vector<std::string> ids = _load_all_usb_ids();
    if (ids.empty()) return std::nullopt;
    return std::move(ids.front());
}

std::optional<std::string> save_usb_config(const std::string& usb_path) {
    _ensure_dirs();
    std::optional<std::string> id = get_usb_identifier(usb_path);
    if (!id) return std::nullopt;
    std::vector<std::string> ids = _load_all_usb_ids();
    // A drive bound again keeps its place in the list.
    if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    ordered_json data = ordered_json::object();
    data["usb_ids"] = ids;
    data["primary"] = *id;
    data["path"] = usb_path;
    write_file_atomic(KEY_FILE, dump_bindings(data));
    return id;
}

std::optional<std::string> find_authorized_usb(const std::optional<std::string>& saved_id) {
    std::vector<std::string> accepted = _load_all_usb_ids();
    if (saved_id) accepted.push_back(*saved_id);
    if (accepted.empty()) return std::nullopt;
    for (const std::string& drive : list_usb_drives()) {
        const std::optional<std::string> id = get_usb_identifier(drive);
        if (!id) continue;
        for (const std::string& bound : accepted)
            if (constant_time_equal(*id, bound)) return drive;
    }
    return std::nullopt;
}

bool remove_usb_binding(const std::string& usb_id) {
    std::vector<std::string> ids = _load_all_usb_ids();
    const auto it = std::find(ids.begin(), ids.end(), usb_id);
    if (it == ids.end()) return false;
    ids.erase(it);

    // Keep every other member, in its stored order.
    ordered_json data;
    try {
        data = parse_state_json<ordered_json>(read_text_file(KEY_FILE));
    } catch (...) {
    }
    if (!data.is_object()) data = ordered_json::object();
    data["usb_ids"] = ids;
    if (const auto primary = data.find("primary");
        primary != data.end() && primary->is_string() && primary->get<std::string>() == usb_id)
        *primary = ids.empty() ? ordered_json(nullptr) : ordered_json(ids.front());
    write_file_atomic(KEY_FILE, dump_bindings(data));
    return true;
}

}  // namespace kaldren
