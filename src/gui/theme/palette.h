#pragma once
// The colour palette every window draws with. Widgets name colours only by
// these keys, so a colour change happens here and nowhere else.
#include <QColor>
#include <QString>

#include <array>
#include <string_view>

namespace kaldren {

struct Palette {
    const char* bg = "#0a0a0a";
    const char* surface = "#111111";
    const char* surface2 = "#181818";
    const char* surface3 = "#202020";
    const char* border = "#242424";
    const char* border_hi = "#2e2e2e";
    const char* accent = "#00ffcc";
    const char* accent_dim = "#00bb99";
    const char* accent_red = "#ff3355";
    const char* accent_red_dim = "#cc2244";
    const char* text = "#d0d0d0";
    const char* text_dim = "#3e3e3e";
    const char* text_mid = "#888888";
    const char* text_bright = "#ffffff";
    const char* success = "#00ff88";
    const char* warning = "#ffaa00";
    const char* error = "#ff3355";

    // The colour of a key; throws std::out_of_range for an unknown key.
    const char* operator[](std::string_view key) const;
};

inline constexpr Palette C{};

// The 17 keys in their canonical order.
inline constexpr std::array<std::string_view, 17> PALETTE_KEYS = {
    "bg",       "surface",     "surface2",   "surface3",       "border", "border_hi",
    "accent",   "accent_dim",  "accent_red", "accent_red_dim", "text",   "text_dim",
    "text_mid", "text_bright", "success",    "warning",        "error"};

inline QColor qcolor(const char* hex) {
    return QColor(QString::fromLatin1(hex));
}

}  // namespace kaldren
