#pragma once
// Every text of the interface is set in "Courier New" (fontconfig maps it to
// Liberation Mono where the family itself is not installed). Sizes are points.
#include <QFont>

namespace kaldren {

struct KFont {
    int size = 9;
    bool bold = false;
    bool underline = false;
    operator QFont() const;  // NOLINT: used wherever a QFont is expected
};

inline constexpr const char* FONT_FAMILY = "Courier New";

inline constexpr KFont FONT_MONO{11, false};
inline constexpr KFont FONT_TITLE{52, true};
inline constexpr KFont FONT_SUB{10, false};
inline constexpr KFont FONT_BTN{11, true};
inline constexpr KFont FONT_SMALL{9, false};
inline constexpr KFont FONT_STATUS{10, false};

// "Courier New" at the given size, for the sizes written inline by each window.
inline QFont courier(int size, bool bold = false) {
    return KFont{size, bold};
}

}  // namespace kaldren
