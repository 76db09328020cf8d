/*
 * Converts the feedback enums to their interface names and back. Each parse function compares the
 * text against the name of every non-Info value, so the Info name and any unknown, empty or
 * differently cased text all come out as Info.
 */
#include "gui/theme/feedback.h"

namespace kaldren {

QString level_text(LogLevel level) {
    switch (level) {
        case LogLevel::Success:
            return QStringLiteral("success");
        case LogLevel::Warning:
            return QStringLiteral("warning");
        case LogLevel::Error:
            return QStringLiteral("error");
        case LogLevel::Dim:
            return QStringLiteral("dim");
        case LogLevel::Info:
            // Info falls through to the shared return below, which also covers any value outside
            // the listed cases.
            break;
    }
    return QStringLiteral("info");
}

QString kind_text(AlertKind kind) {
    switch (kind) {
        case AlertKind::Success:
            return QStringLiteral("success");
        case AlertKind::Warning:
            return QStringLiteral("warning");
        case AlertKind::Error:
            return QStringLiteral("error");
        case AlertKind::Info:
            break;
    }
    return QStringLiteral("info");
}

LogLevel parse_log_level(const QString& text) {
    // The comparison is exact and case-sensitive, so "Error" reads as Info.
    for (LogLevel l : {LogLevel::Success, LogLevel::Warning, LogLevel::Error, LogLevel::Dim})
        if (text == level_text(l)) return l;
    return LogLevel::Info;
}

AlertKind parse_alert_kind(const QString& text) {
    for (AlertKind k : {AlertKind::Success, AlertKind::Warning, AlertKind::Error})
        if (text == kind_text(k)) return k;
    return AlertKind::Info;
}

}  // namespace kaldren
