#pragma once
// The two authors, as shown on the main window's credit badges (short form)
// and in the about window.
namespace kaldren {

inline constexpr const char* AUTHOR_1_SHORT = "VAEL";
inline constexpr const char* AUTHOR_2_SHORT = "KORIN";

}  // namespace kaldren
