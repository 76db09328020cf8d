/*
 * Counts, cuts and pads QString text by code point. A well-formed surrogate pair counts as one
 * character, and a lone surrogate counts as one too.
 */
#include "gui/manage/columns.h"

namespace kaldren {

qsizetype char_count(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair skips its low half: "a😀" is three UTF-16 units but counts 2.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

QString first_chars(const QString& text, qsizetype n) {
    qsizetype i = 0;
    // i ends on a unit boundary after n characters, never between the halves of a pair.
    for (qsizetype taken = 0; i < text.size() && taken < n; ++taken) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++i;
    }
    return text.left(i);
}

QString ljust(const QString& text, qsizetype width) {
    const qsizetype n = char_count(text);
    // For example, "ab" at width 5 gives "ab   ", while "abcdef" at width 5 is returned unchanged.
    return n >= width ? text : text + QString(width - n, QLatin1Char(' '));
}

QString rjust(const QString& text, qsizetype width) {
    const qsizetype n = char_count(text);
    return n >= width ? text : QString(width - n, QLatin1Char(' ')) + text;
}

QString cut_with_ellipsis(const QString& text, qsizetype max, qsizetype keep) {
    if (char_count(text) <= max) return text;
    // keep is independent of max; with max 10 and keep 9, a 12-character text becomes 9 characters
    // plus "…", 10 in all.
    return first_chars(text, keep) + QString::fromUtf8("\u2026");
}

}  // namespace kaldren
