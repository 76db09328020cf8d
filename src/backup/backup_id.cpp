#include "backup/backup_id.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "core/local_time.h"

namespace kaldren {

namespace {

// Letters of every kind, decimal digits and the other numerals (Roman
// numeral letters such as "Ⅻ", superscripts such as "²", fractions) stay in
// the id; marks, punctuation, symbols and spaces do not.
constexpr std::uint32_t kKeptCategories = U_GC_L_MASK | U_GC_N_MASK;

bool keeps(UChar32 c) {
    if (c == '-' || c == '_') return true;
    return (U_GET_GC_MASK(c) & kKeptCategories) != 0;
}

// Calls f(start, length, code point or a negative value for an ill-formed
// sequence) for each character of `text`.
template <typename F>
void for_each_char(std::string_view text, F&& f) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (!f(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start), c)) return;
    }
}

}  // namespace

std::size_t utf8_char_count(std::string_view text) noexcept {
    std::size_t n = 0;
    for_each_char(text, [&](std::size_t, std::size_t, UChar32) {
        ++n;
        return true;
    });
    return n;
}

std::string sanitize_backup_name(std::string_view name, std::size_t max_chars) {
    std::string out;
    std::size_t count = 0;
    for_each_char(name, [&](std::size_t start, std::size_t len, UChar32 c) {
        if (count == max_chars) return false;
        if (c >= 0 && keeps(c))
            out.append(name.substr(start, len));
        else
            out.push_back('_');
        ++count;
        return true;
    });
    return out;
}

std::string backup_id_at(std::time_t t, std::string_view name) {
    return format_local_time(t, "%Y%m%d_%H%M%S") + "_" + sanitize_backup_name(name);
}

std::string _sanitize_backup_id(std::string_view name) {
    return backup_id_at(std::time(nullptr), name);
}

std::string backup_id_variant(std::string_view base, unsigned n) {
    if (n <= 1) return std::string(base);
    const std::string suffix = "-" + std::to_string(n);
    const std::size_t chars = utf8_char_count(base);
    std::string out;
    if (chars + suffix.size() <= BACKUP_ID_MAX_CHARS) {
        out = std::string(base);
    } else {
        // Keep the first (48 - suffix) characters; the time part is ASCII
        // and never shortened because the suffix is at most a few digits.
        const std::size_t keep = BACKUP_ID_MAX_CHARS - suffix.size();
        std::size_t count = 0;
        for_each_char(base, [&](std::size_t start, std::size_t len, UChar32) {
            if (count == keep) return false;
            out.append(base.substr(start, len));
            ++count;
            return true;
        });
    }
    return out + suffix;
}

bool is_safe_backup_id(std::string_view id) noexcept {
    if (id.empty() || id == "." || id == "..") return false;
    if (id.find('/') != std::string_view::npos) return false;
    if (id.find('\\') != std::string_view::npos) return false;
    if (id.find('\0') != std::string_view::npos) return false;
    if (id.find("..") != std::string_view::npos) return false;
    return true;
}

}  // namespace kaldren
