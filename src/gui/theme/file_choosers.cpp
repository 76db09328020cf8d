/*
 * Wraps the platform's file and folder dialogs so a test script can answer them. Each chooser
 * first asks scripted(), which takes a queued answer or, in strict mode, an empty one, and records
 * every request. Only when neither applies does the real QFileDialog open. Single-file results
 * pass through first(), which turns a cancel or an empty answer into no value.
 */
#include "gui/theme/file_choosers.h"

#include <QFileDialog>

#include "gui/theme/ui_script.h"

namespace kaldren {

namespace {

// A scripted answer when a test queued one (or strict mode wants none).
bool scripted(const char* kind, const QString& title, QStringList& out) {
    // take_chooser_answer fills `out` when a test queued an answer. The record stores the kind,
    // the title and whether an answer was given.
    const bool have = ui_script::detail::take_chooser_answer(out);
    if (have || ui_script::strict()) {
        ui_script::detail::record_chooser({QLatin1String(kind), title, have});
        // In strict mode with no queued answer, the chooser acts as cancelled instead of opening a
        // dialog.
        if (!have) out.clear();
        return true;
    }
    ui_script::detail::record_chooser({QLatin1String(kind), title, false});
    return false;
}

std::optional<QString> first(const QStringList& l) {
    // An empty first entry counts as cancel, because QFileDialog's static functions return an
    // empty string when the user cancels.
    if (l.isEmpty() || l.front().isEmpty()) return std::nullopt;
    return l.front();
}

}  // namespace

QString filter_string(const QList<FileFilter>& filters) {
    QStringList parts;
    // Example: {"Logs", "*.log"} and {"All files", "*.*"} give "Logs (*.log);;All files (*.*)",
    // the filter form QFileDialog expects.
    for (const FileFilter& f : filters) parts << QStringLiteral("%1 (%2)").arg(f.label, f.pattern);
    return parts.join(QStringLiteral(";;"));
}

std::optional<QString> choose_directory(QWidget* parent, const QString& title,
                                        const QString& start_dir) {
    QStringList out;
    if (scripted("directory", title, out)) return first(out);
    return first({QFileDialog::getExistingDirectory(parent, title, start_dir)});
}

std::optional<QString> choose_open_file(QWidget* parent, const QString& title,
                                        const QList<FileFilter>& filters) {
    QStringList out;
    if (scripted("open_file", title, out)) return first(out);
    return first({QFileDialog::getOpenFileName(parent, title, QString(), filter_string(filters))});
}

QStringList choose_open_files(QWidget* parent, const QString& title,
                              const QList<FileFilter>& filters) {
    QStringList out;
    // A scripted answer is returned whole, so an empty list stands for cancel.
    if (scripted("open_files", title, out)) return out;
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter_string(filters));
}

std::optional<QString> choose_save_file(QWidget* parent, const QString& title,
                                        const QString& default_suffix,
                                        const QList<FileFilter>& filters) {
    QStringList out;
    if (scripted("save_file", title, out)) return first(out);
    QFileDialog d(parent, title, QString(), filter_string(filters));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    QString suffix = default_suffix;
    // QFileDialog::setDefaultSuffix takes the suffix without its dot, so ".log" becomes "log".
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    d.setDefaultSuffix(suffix);
    // Both a cancel and an accepted dialog with no selection give no value.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return d.selectedFiles().front();
}

}  // namespace kaldren
