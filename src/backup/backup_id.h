#pragma once
// Backup ids: the local time the backup was started, "_", and the first 32
// characters of the backup's name with everything but letters, digits, "-"
// and "_" replaced by "_". An id is also the name of the backup's folder, so
// ids that come back from outside are checked before they touch the disk.
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace kaldren {

inline constexpr std::size_t BACKUP_ID_NAME_CHARS = 32;
// "%Y%m%d_%H%M%S" (15) + "_" + 32 name characters.
inline constexpr std::size_t BACKUP_ID_MAX_CHARS = 48;

// `name` with every character (code point, not byte) that is neither a letter
// nor a number in the Unicode sense (categories L*, Nd, Nl, No) nor "-" nor
// "_" replaced by "_", cut after `max_chars` characters. A byte sequence that
// is not UTF-8 counts as one character and becomes "_".
std::string sanitize_backup_name(std::string_view name,
                                 std::size_t max_chars = BACKUP_ID_NAME_CHARS);

// The id a backup named `name` started at `t` gets.
std::string backup_id_at(std::time_t t, std::string_view name);

// The id for a backup named `name` started now.
std::string _sanitize_backup_id(std::string_view name);

// The id to try when `base` (from backup_id_at) is already taken: the name
// part shortened so that "-{n}" fits and the id stays within 48 characters.
// n = 1 gives `base` itself.
std::string backup_id_variant(std::string_view base, unsigned n);

// Whether `id` names a folder directly inside BACKUP_DIR: not empty, not "."
// or "..", and without "/", "\", "..", or a NUL byte. Any other id is treated
// as a backup that does not exist.
bool is_safe_backup_id(std::string_view id) noexcept;

// Number of characters (code points; an ill-formed byte sequence counts as one).
std::size_t utf8_char_count(std::string_view text) noexcept;

}  // namespace kaldren
