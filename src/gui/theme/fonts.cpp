/*
 * Builds a QFont from a KFont, with a monospace style hint so a fallback family is used when the
 * named one is missing.
 */
#include "gui/theme/fonts.h"

namespace kaldren {

KFont::operator QFont() const {
    QFont f(QString::fromLatin1(FONT_FAMILY), size, bold ? QFont::Bold : QFont::Normal);
    f.setStyleHint(QFont::TypeWriter);
    f.setUnderline(underline);
    return f;
}

}  // namespace kaldren
