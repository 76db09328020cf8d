/*
 * Finds the application icon. icon_image tries each candidate name in the program's folder and,
 * when none loads, decodes a badge that badge_ppm draws in memory. _load_icon then installs the
 * result for the application and for the main window.
 */
#include "gui/theme/icon.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

#include "core/paths.h"

namespace kaldren {

namespace detail {

std::string badge_ppm(int size) {
    const int S = size;
    // r leaves a margin of S/32 at the edge; for S = 64, the centre is (32, 32) and r = 30.
    const double cx = S / 2.0, cy = S / 2.0, r = S / 2.0 - S / 32.0;
    std::string out = "P6\n" + std::to_string(S) + " " + std::to_string(S) + "\n255\n";
    out.reserve(out.size() + S * S * 3);
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // Distances are measured from pixel centres (x + 0.5). nx and ny scale them by r, so
            // the shape is the same at any size.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double dist = std::sqrt(dx * dx + dy * dy);
            const double nx = dx / r, ny = dy / r;
            // A pixel belongs to the badge only when it passes all three bound tests. Any other
            // pixel keeps the background colour set on the next line.
            const bool in_badge = dist <= 0.97 * r && std::abs(dx) <= 0.866 * r &&
                                  std::abs(dx) + 0.577 * std::abs(dy) <= r;
            unsigned char px[3] = {10, 10, 10};
            if (in_badge) {
                // The two slanted bars move apart as ny grows. Together with the horizontal bar
                // they form the glyph, and each bar is 0.22 r wide.
                const double left = -0.44 + 0.55 * ny, right = 0.44 - 0.55 * ny;
                const bool glyph = (left - 0.11 < nx && nx < left + 0.11 && ny < 0.28) ||
                                   (right - 0.11 < nx && nx < right + 0.11 && ny < 0.28) ||
                                   (-0.28 < nx && nx < 0.28 && -0.14 < ny && ny < 0.04);
                // Glyph pixels take the brightest colour, badge pixels beyond 0.8 r take the rim
                // colour, and the rest take the inner fill.
                if (glyph)
                    px[0] = 0, px[1] = 255, px[2] = 204;
                else if (dist > 0.8 * r)
                    px[0] = 0, px[1] = 160, px[2] = 120;
                else
                    px[0] = 18, px[1] = 18, px[2] = 18;
            }
            // Pixels are written row by row, three bytes each, after the P6 header. This fills
            // exactly the S * S * 3 bytes reserved above.
            out.append(reinterpret_cast<const char*>(px), 3);
        }
    }
    return out;
}

QImage icon_image(const std::filesystem::path& dir, QString* source) {
    if (source) source->clear();
    for (const char* name : ICON_CANDIDATES) {
        const std::filesystem::path p = dir / name;
        std::error_code ec;
        // The error_code overload keeps a failing file-system check from throwing; such a name is
        // skipped.
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        QImage img(QString::fromStdString(p.string()));
        if (img.isNull()) continue;  // unreadable or undecodable: try the next name
        // GIFs keep their own size; every other format is scaled to 64 x 64, ignoring the aspect
        // ratio.
        if (!p.string().ends_with(".gif"))
            img = img.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (source) *source = QString::fromStdString(p.string());
        return img;
    }
    // Qt decodes PPM from memory, so no temporary file is needed.
    const std::string ppm = badge_ppm();
    QImage badge;
    badge.loadFromData(reinterpret_cast<const uchar*>(ppm.data()), static_cast<int>(ppm.size()),
                       "PPM");
    // If decoding fails, badge stays null, and _load_icon then leaves the platform's icon in
    // place.
    return badge;
}

}  // namespace detail

QIcon _load_icon(QWidget* main_window) {
    // Every exception is caught here, so loading the icon never stops the caller; the result is
    // then an empty icon.
    try {
        const QImage img = detail::icon_image(kaldren::detail::SCRIPT_DIR);
        if (img.isNull()) return {};
        QIcon icon(QPixmap::fromImage(img));
        QApplication::setWindowIcon(icon);
        if (main_window) main_window->setWindowIcon(icon);
        return icon;
    } catch (...) {
        return {};
    }
}

}  // namespace kaldren
