#pragma once
// Texts the backup windows share.
#include <QString>

#include "backup/backup_store.h"

namespace kaldren {

// "{created}  ·  {file_count} file(s)  ·  {size}"
QString backup_info_line(const BackupIndexEntry& e);

// The first index entry with this id, if any (read now).
std::optional<BackupIndexEntry> find_backup_entry(const std::string& id);

}  // namespace kaldren
