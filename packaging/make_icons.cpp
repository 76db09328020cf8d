// Writes the application icon in the sizes of the hicolor theme:
//   kaldren_make_icons OUT_DIR
// gives OUT_DIR/{N}x{N}/apps/kaldren.png. The badge is drawn at four times
// each size and scaled down, so its edges are smooth; outside the badge the
// icon is transparent.
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gui/theme/icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string ppm = kaldren::detail::badge_ppm(size * 4);
        QImage big;
        if (!big.loadFromData(reinterpret_cast<const uchar*>(ppm.data()),
                              static_cast<int>(ppm.size()), "PPM"))
            return 1;
        // The badge's background colour (10, 10, 10) becomes transparent.
        big = big.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < big.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
            for (int x = 0; x < big.width(); ++x)
                if (line[x] == qRgb(10, 10, 10)) line[x] = qRgba(0, 0, 0, 0);
        }
        big = big.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage icon = big.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const std::filesystem::path dir = std::filesystem::path(argv[1]) /
                                          (std::to_string(size) + "x" + std::to_string(size)) /
                                          "apps";
        std::filesystem::create_directories(dir);
        if (!icon.save(QString::fromStdString((dir / "kaldren.png").string()), "PNG")) return 1;
    }
    return 0;
}
