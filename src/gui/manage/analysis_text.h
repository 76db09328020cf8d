#pragma once
// The lines of the drive analysis report: a heading and a rule, one line per
// container file in fixed columns, and the block of attempt counters.
#include <QString>

#include "usb/drive_scan.h"

namespace kaldren {

// "  FILENAME ... SIZE  MODIFIED  LIMIT  STATUS\n"
QString analysis_heading();
// Two blanks and 94 "─", with the line break.
QString analysis_rule();
// One file: base name (longer than 38 characters: its first 35 and "…") in
// 40 columns, size in 8 (right), modified in 17, limit in 5 (right), status;
// with the line break.
QString analysis_line(const DriveScanEntry& e);
// "∞" for 0, "—" for a negative limit, else the number.
QString limit_text(int max_attempts);
// "✓ valid", or "✕ " and the entry's status text.
QString status_text(const DriveScanEntry& e);
// The counter block: an empty line, the heading with the count, a rule, one
// line per counter and the closing hint, each with its style ("dim" or "warn").
struct StyledLine {
    QString text;
    QString style;
};
std::vector<StyledLine> counter_block(const std::vector<LockedCounter>& counters);

}  // namespace kaldren
