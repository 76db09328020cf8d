#pragma once
// The kinds of feedback the interface gives: console levels and the kinds of
// alerts and toasts. The windows take these enums; the texts are the names
// the interface uses for them ("info", "success", ...), and text from
// outside (a test script, a saved setting) comes in through the parse
// functions, where anything unknown reads as the plain kind.
#include <QString>

namespace kaldren {

// Console line levels; each has its own colour.
enum class LogLevel { Info, Success, Warning, Error, Dim };
// Alert and toast kinds; each has its own colour (and, in alerts, symbol).
enum class AlertKind { Info, Success, Warning, Error };

// "info", "success", "warning", "error", "dim".
QString level_text(LogLevel level);
// "info", "success", "warning", "error".
QString kind_text(AlertKind kind);
// The level or kind of a text; any other text is Info.
LogLevel parse_log_level(const QString& text);
AlertKind parse_alert_kind(const QString& text);

}  // namespace kaldren
