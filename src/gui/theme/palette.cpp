/*
 * Looks up a palette colour by key: the member values are listed in the same order as
 * PALETTE_KEYS, so the index of the matching key picks the colour.
 */
#include "gui/theme/palette.h"

#include <stdexcept>
#include <string>

namespace kaldren {

const char* Palette::operator[](std::string_view key) const {
    // The order must match PALETTE_KEYS entry for entry, because a swapped pair would return the
    // wrong colour without any error.
    const char* const values[] = {bg,        surface,  surface2,   surface3,    border,
                                  border_hi, accent,   accent_dim, accent_red,  accent_red_dim,
                                  text,      text_dim, text_mid,   text_bright, success,
                                  warning,   error};
    for (std::size_t i = 0; i < PALETTE_KEYS.size(); ++i)
        if (PALETTE_KEYS[i] == key) return values[i];
    throw std::out_of_range("no palette colour named " + std::string(key));
}

}  // namespace kaldren
