/*
 * Formats a backup's info line and looks up an index entry by id, reading the index afresh on
 * every lookup.
 */
#include "gui/manage/backup_rows.h"

#include "core/text_format.h"

namespace kaldren {

QString backup_info_line(const BackupIndexEntry& e) {
    return QStringLiteral("%1  \u00B7  %2 file(s)  \u00B7  %3")
        .arg(QString::fromStdString(e.created))
        .arg(e.file_count)
        .arg(QString::fromStdString(_fmt_size(static_cast<double>(e.total_size))));
}

std::optional<BackupIndexEntry> find_backup_entry(const std::string& id) {
    // Each call reads the whole index again, and the first matching entry is moved out of that
    // temporary list.
    for (BackupIndexEntry& e : _load_backup_index())
        if (e.id == id) return std::move(e);
    return std::nullopt;
}

}  // namespace kaldren
