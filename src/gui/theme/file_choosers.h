#pragma once
// The platform's file and folder choosers. Every window opens them through
// these functions so that tests can answer them (ui_script::answer_chooser).
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kaldren {

struct FileFilter {
    QString label;    // "KALDREN Encrypted"
    QString pattern;  // "*.kaldren"
};

// A folder, or no value when cancelled.
std::optional<QString> choose_directory(QWidget* parent, const QString& title,
                                        const QString& start_dir = {});
// One existing file, or no value. The first filter is the default.
std::optional<QString> choose_open_file(QWidget* parent, const QString& title,
                                        const QList<FileFilter>& filters = {});
// Any number of existing files; empty when cancelled.
QStringList choose_open_files(QWidget* parent, const QString& title,
                              const QList<FileFilter>& filters = {});
// A file name to write; `default_suffix` (".log") is appended when the user
// typed none. No value when cancelled.
std::optional<QString> choose_save_file(QWidget* parent, const QString& title,
                                        const QString& default_suffix = {},
                                        const QList<FileFilter>& filters = {});

// "KALDREN Encrypted (*.kaldren);;All files (*.*)"
QString filter_string(const QList<FileFilter>& filters);

}  // namespace kaldren
