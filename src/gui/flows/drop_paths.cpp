/*
 * Turns a drop into existing paths. Local files, when a drop carries any, are only checked for
 * existence. Otherwise the drop text is split by split_drop_text, each token is stripped of
 * surrounding quotes, and only tokens naming something that exists are kept.
 */
#include "gui/flows/drop_paths.h"

#include "gui/flows/flow_paths.h"

namespace kaldren {

// For example, "{/a b} c" trims to itself: the "{" at 0 finds "}" at 5, giving "/a b"; the blank
// is skipped; "c" has no further blank and ends the list. The result is ["/a b", "c"].
QStringList split_drop_text(const QString& text) {
    const QString t = text.trimmed();
    const QChar blank(u' ');
    QStringList out;
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t.at(i);
        if (c == u'{') {
            const qsizetype close = t.indexOf(u'}', i + 1);
            if (close < 0) break;  // unmatched: the rest is ignored
            out << t.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == blank) {
            ++i;
        } else {
            const qsizetype next = t.indexOf(blank, i);
            if (next < 0) {
                out << t.mid(i);
                break;
            }
            out << t.mid(i, next - i);
            i = next;
        }
    }
    return out;
}

namespace {

// Removes every run of double quotes at each end, so "\"\"/a\"" becomes "/a". A token made only of
// quotes becomes empty, and the caller drops it.
QString strip_quotes(const QString& p) {
    qsizetype b = 0;
    qsizetype e = p.size();
    while (b < e && p.at(b) == u'"') ++b;
    while (e > b && p.at(e - 1) == u'"') --e;
    return p.mid(b, e - b);
}

}  // namespace

QStringList _parse_drop_paths(const QString& text) {
    QStringList out;
    for (const QString& raw : split_drop_text(text)) {
        const QString p = strip_quotes(raw);
        if (!p.isEmpty() && path_exists(to_fs_path(p))) out << p;
    }
    return out;
}

QStringList dropped_paths(const DropPayload& drop) {
    // The text is consulted only when no local files came with the drop.
    if (drop.local_files.isEmpty()) return _parse_drop_paths(drop.text);
    QStringList out;
    for (const QString& p : drop.local_files)
        if (!p.isEmpty() && path_exists(to_fs_path(p))) out << p;
    return out;
}

}  // namespace kaldren
