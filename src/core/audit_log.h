#pragma once
// The append-only audit log: one line per security-relevant event, each line
// ending with a check field (first 16 hex characters of SHA-256 of the rest).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kaldren {

struct AuditEntry {
    std::string ts, operation, result, usb, target, extra, hmac;
    bool valid = false;
};

// Appends one line; never fails. Note the argument order (target before result).
void audit_log(std::string_view operation, std::string_view target, std::string_view result,
               std::string_view usb_id = {}, std::string_view extra = {});
bool _verify_audit_line(std::string_view line);
// The last `max_lines` lines, oldest first.
std::vector<AuditEntry> load_audit_log(std::size_t max_lines = 500);
// Copies the log (bytes, mtime, permission bits); returns its number of lines,
// 0 without writing anything when there is no log. Copy failures throw SystemError.
std::size_t export_audit_log(const std::filesystem::path& dest_path);

namespace detail {
// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text) noexcept;
// `text` with every ill-formed UTF-8 subsequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);
// The lines of `text` without their breaks. A break is "\r\n" or any one of
// \n \r \v \f \x1c \x1d \x1e U+0085 U+2028 U+2029; a final break does not
// start another (empty) line. Bytes that are not UTF-8 are kept as content.
std::vector<std::string_view> split_lines(std::string_view text);
}  // namespace detail

}  // namespace kaldren
