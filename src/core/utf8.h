#pragma once
// UTF-8 well-formedness, shared by everything that must keep outside text
// (file names, identifiers) well-formed or printable.
#include <cstddef>
#include <string_view>

namespace kaldren::detail {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when
// it is ill-formed (overlong forms, surrogates and anything above U+10FFFF
// are ill-formed); then *bad is the length of its maximal ill-formed prefix
// (at least 1), which is what one replacement character stands for.
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::size_t* bad) noexcept;

}  // namespace kaldren::detail
