/*
 * Formats the audit log window's text. The heading and each entry use matching column widths so
 * they line up. Every field is padded with ljust, and only the target and extra fields are cut
 * before padding.
 */
#include "gui/manage/audit_text.h"

#include "gui/manage/columns.h"

namespace kaldren {

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

QString audit_heading() {
    return QStringLiteral("  ") + ljust(QStringLiteral("TIMESTAMP"), 22) + ' ' +
           ljust(QStringLiteral("OP"), 10) + ' ' + ljust(QStringLiteral("RESULT"), 8) + ' ' +
           ljust(QStringLiteral("USB"), 14) + ' ' + ljust(QStringLiteral("FILE"), 30) + ' ' +
           ljust(QStringLiteral("EXTRA"), 18) + QStringLiteral(" SIG\n");
}

QString audit_rule() {
    return QStringLiteral("  ") + QString(100, QChar(0x2500)) + '\n';
}

QString audit_columns(const AuditEntry& e) {
    // Target and extra are cut two characters short of their widths (28 in 30, 16 in 18), so at
    // least two blanks separate them from what follows.
    return QStringLiteral("  ") + ljust(qs(e.ts), 22) + ' ' + ljust(qs(e.operation), 10) + ' ' +
           ljust(qs(e.result), 8) + ' ' + ljust(qs(e.usb), 14) + ' ' +
           ljust(first_chars(qs(e.target), 28), 30) + ' ' + ljust(first_chars(qs(e.extra), 16), 18);
}

QString audit_mark(const AuditEntry& e) {
    return e.valid ? QString::fromUtf8(" \u2713") : QString::fromUtf8(" \u2715 TAMPERED");
}

QString audit_bar_text(std::size_t shown, std::size_t tampered) {
    QString text = QStringLiteral("Audit log \u2014 %1 entries").arg(shown);
    // With no tampered lines the bar shows only the count, for example "Audit log — 5 entries".
    if (tampered > 0)
        text += QStringLiteral("  \u26A0 %1 tampered line(s) detected!").arg(tampered);
    return text;
}

}  // namespace kaldren
