#pragma once
// Fixed-width columns of the monospaced reports (drive analysis, audit log).
// Widths count characters (code points), not UTF-16 units, so "…", "—" and
// text outside the basic plane take one column each, as on screen.
#include <QString>

namespace kaldren {

// Number of characters (code points) in `text`.
qsizetype char_count(const QString& text);
// The first `n` characters of `text` (all of it when shorter).
QString first_chars(const QString& text, qsizetype n);
// `text` padded with blanks on the right (left-aligned) or on the left
// (right-aligned) to `width` characters; longer text is left whole.
QString ljust(const QString& text, qsizetype width);
QString rjust(const QString& text, qsizetype width);
// `text` when it has at most `max` characters, else its first `keep`
// characters followed by "…".
QString cut_with_ellipsis(const QString& text, qsizetype max, qsizetype keep);

}  // namespace kaldren
