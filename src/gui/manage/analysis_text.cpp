/*
 * Builds the fixed-column text of the drive analysis report: a heading, a rule, one line per
 * scanned container file, and the styled block of locked attempt counters. The heading and each
 * data line go through the same row() helper, so they share column widths and line up: name 40
 * left, size 8 right, modified 17 left, limit 5 right, then the status.
 */
#include "gui/manage/analysis_text.h"

#include "core/text_format.h"
#include "gui/manage/columns.h"

namespace kaldren {

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
// Starts with a two-blank indent, then joins the columns with one blank after the name and two
// blanks elsewhere; for example the heading puts FILENAME padded to 40, a blank, then SIZE
// right-aligned in 8.
QString row(const QString& name, const QString& size, const QString& modified, const QString& limit,
            const QString& status) {
    return QStringLiteral("  ") + ljust(name, 40) + ' ' + rjust(size, 8) + QStringLiteral("  ") +
           ljust(modified, 17) + QStringLiteral("  ") + rjust(limit, 5) + QStringLiteral("  ") +
           status;
}
}  // namespace

QString analysis_heading() {
    return row(QStringLiteral("FILENAME"), QStringLiteral("SIZE"), QStringLiteral("MODIFIED"),
               QStringLiteral("LIMIT"), QStringLiteral("STATUS")) +
           '\n';
}

QString analysis_rule() {
    return QStringLiteral("  ") + QString(94, QChar(0x2500)) + '\n';
}

QString limit_text(int max_attempts) {
    if (max_attempts == 0) return QString::fromUtf8("\u221E");
    if (max_attempts < 0) return QString::fromUtf8("\u2014");
    return QString::number(max_attempts);
}

QString status_text(const DriveScanEntry& e) {
    if (e.status == "valid") return QString::fromUtf8("\u2713 valid");
    return QString::fromUtf8("\u2715 ") + qs(e.status);
}

QString analysis_line(const DriveScanEntry& e) {
    const QString name = qs(std::filesystem::path(e.path).filename().string());
    return row(cut_with_ellipsis(name, 38, 35), qs(_fmt_size(static_cast<double>(e.size))),
               qs(e.mtime), limit_text(e.max_attempts), status_text(e)) +
           '\n';
}

std::vector<StyledLine> counter_block(const std::vector<LockedCounter>& counters) {
    const QString dim = QStringLiteral("dim"), warn = QStringLiteral("warn");
    std::vector<StyledLine> out;
    out.push_back({QStringLiteral("\n"), dim});
    // The count in the heading is the number of counters passed, so three counters give "(3
    // file(s) blocked)".
    out.push_back(
        {QStringLiteral("  LOCKED ATTEMPT COUNTERS  (%1 file(s) blocked)\n").arg(counters.size()),
         warn});
    out.push_back({QStringLiteral("  ") + QString(50, QChar(0x2500)) + '\n', dim});
    // Each line shows at most the first 24 characters of the slot's file name, then an ellipsis,
    // then that counter's recorded attempt count.
    for (const LockedCounter& c : counters)
        out.push_back({QStringLiteral("  counter %1\u2026  recorded attempts: %2\n")
                           .arg(first_chars(qs(c.slot.filename().string()), 24))
                           .arg(c.count),
                       warn});
    out.push_back(
        {QStringLiteral("\n  \u2192 Use RESET LOCKED COUNTERS to unblock affected files.\n"), dim});
    return out;
}

}  // namespace kaldren
