/*
 * Classifies a sequence by its lead byte, which fixes its length and a narrowed range for the
 * second byte, then checks each continuation byte in turn.
 */
#include "core/utf8.h"

namespace kaldren::detail {

std::size_t utf8_sequence(std::string_view text, std::size_t i, std::size_t* bad) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    *bad = 1;
    if (lead < 0x80) return 1;
    std::size_t need;
    // Example: E0 80 fails because E0 needs a second byte from A0 to BF, so *bad stays 1 and the
    // 80 is judged on its own next.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead == 0xE0) {
        need = 3, lo = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
        need = 3, hi = 0x9F;  // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        need = 3;
    } else if (lead == 0xF0) {
        need = 4, lo = 0x90;
    } else if (lead == 0xF4) {
        need = 4, hi = 0x8F;  // nothing above U+10FFFF
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        need = 4;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < need; ++k) {
        if (i + k >= text.size()) {
            *bad = k;
            return 0;
        }
        const unsigned char c = byte(i + k);
        const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        if (!ok) {
            *bad = k;
            return 0;
        }
    }
    return need;
}

}  // namespace kaldren::detail
