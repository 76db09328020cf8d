#pragma once
// The lines of the audit log window: a heading, a rule, and one line per
// entry in fixed columns, followed by its check mark.
#include <QString>

#include "core/audit_log.h"

namespace kaldren {

// "  TIMESTAMP ... EXTRA              SIG\n"
QString audit_heading();
// Two blanks and 100 "─", with the line break.
QString audit_rule();
// The columns of one entry, without the check mark: timestamp (22), operation
// (10), result (8), drive (14), the first 28 characters of the target (30)
// and the first 16 of the extra field (18). Only target and extra are cut.
QString audit_columns(const AuditEntry& e);
// " ✓" for a valid entry, " ✕ TAMPERED" for another.
QString audit_mark(const AuditEntry& e);
// "Audit log — {n} entries", with "  ⚠ {t} tampered line(s) detected!" when t > 0.
QString audit_bar_text(std::size_t shown, std::size_t tampered);

}  // namespace kaldren
