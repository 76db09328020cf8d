#pragma once
// The application icon: an image file beside the program when one loads,
// otherwise a generated 64 x 64 hexagon badge.
#include <QIcon>
#include <QImage>
#include <QString>

#include <filesystem>
#include <string>

class QWidget;

namespace kaldren {

// The names looked for in the program's folder, in this order.
inline constexpr const char* ICON_CANDIDATES[] = {"icon.png", "icon.ico", "icon.gif", "kaldren.ico",
                                                  "kaldren.png"};

// Sets the icon of the main window and of every window opened later, and
// returns it so the caller can hold it for the window's life. Never fails;
// when even the generated badge cannot be made, the platform's default stays.
QIcon _load_icon(QWidget* main_window);

namespace detail {
// The raw PPM (P6) bytes of the generated badge, `size` pixels square.
std::string badge_ppm(int size = 64);
// The first candidate in `dir` that loads (".gif" as is, others resized to
// 64 x 64), else the decoded badge; `source` receives the file used, or
// empty for the badge. A null image when nothing worked.
QImage icon_image(const std::filesystem::path& dir, QString* source = nullptr);
}  // namespace detail

}  // namespace kaldren
