#pragma once
// Which paths a drop names. A file manager's drop carries the files' URLs,
// which are taken whole; a drop of plain text carries the drop text, in which
// blanks separate the paths and a path that holds blanks is enclosed in
// braces ("{/home/u/my notes.txt} /home/u/b.txt").
#include <QString>
#include <QStringList>

#include "gui/theme/canvas.h"

namespace kaldren {

// The paths of a drop text in order, before any check: the text trimmed;
// at "{" the characters up to the next "}" are one path (an unmatched "{"
// ends the text); blanks (U+0020 only) separate; any other character starts
// a path that runs to the next blank. A "{" inside a path, a "}" outside a
// braced one, quotes, tabs and line breaks are ordinary characters.
QStringList split_drop_text(const QString& text);

// The paths of a drop text that name something now (a file, a folder or any
// other entry; a dangling link does not count), in order, repetitions
// included, each stripped of double quotes at both ends first.
QStringList _parse_drop_paths(const QString& text);

// The paths of a drop: its local files that exist, in order; a drop without
// files goes through _parse_drop_paths.
QStringList dropped_paths(const DropPayload& drop);

}  // namespace kaldren
