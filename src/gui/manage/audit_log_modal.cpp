/*
 * Shows the audit log in a modal. _build lays out a status bar, a text area with named colour
 * styles and an export/close footer, then calls _load to fill them. _load reads up to MAX_LINES
 * entries and writes them newest first. It colours each entry's columns by its result and its
 * check mark by its validity, and sets the bar's text and colour from the tampered count. _export
 * writes the log to a file the user chooses and reports the outcome in an alert.
 */
#include "gui/manage/audit_log_modal.h"

#include <QLabel>
#include <QPushButton>

#include <exception>

#include "core/audit_log.h"
#include "gui/manage/audit_text.h"
#include "gui/manage/styled_text.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/file_choosers.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

AuditLogModal::AuditLogModal(QWidget* parent)
    : KalModal<bool>(parent, QStringLiteral("Audit Log"), C.accent, 720, 560) {
    dlg->setObjectName(QStringLiteral("AuditLogModal"));
}

void AuditLogModal::_build() {
    QFrame* sec = _section(16, 12);
    QBoxLayout* col = box(sec);

    bar_ =
        make_label(sec, QString::fromUtf8("Loading\u2026"), C.accent, courier(9, true), C.surface2);
    bar_->setObjectName(QStringLiteral("audit_bar"));
    bar_->setContentsMargins(12, 8, 12, 8);
    col->addWidget(bar_);
    col->addSpacing(8);

    text_ = new StyledText(sec, 8, 10, QStringLiteral("Audit log"));
    text_->setObjectName(QStringLiteral("audit_text"));
    // These style names must match the names _load passes to insert.
    text_->add_style(QStringLiteral("ok"), C.success);
    text_->add_style(QStringLiteral("fail"), C.error);
    text_->add_style(QStringLiteral("warn"), C.warning);
    text_->add_style(QStringLiteral("dim"), C.text_dim);
    text_->add_style(QStringLiteral("head"), C.accent, true);
    col->addWidget(text_, 1);

    auto* foot = new QWidget(sec);
    auto* fl = tight_hbox(foot);
    fl->setContentsMargins(0, 12, 0, 0);
    fl->addStretch(1);
    fl->addWidget(_btn(
        foot, QStringLiteral("  EXPORT LOG  "), [this] { _export(); }, C.accent, true));
    fl->addSpacing(8);
    fl->addWidget(_btn(foot, QStringLiteral("  CLOSE  "), [this] { _close(); }));
    col->addWidget(foot);

    // Filling happens last, once bar_ and text_ both exist.
    _load();
}

void AuditLogModal::_load() {
    // Both pointers are QPointers: they are null before _build or after the widgets are destroyed,
    // and in that case the call does nothing.
    if (!text_ || !bar_) return;
    const std::vector<AuditEntry> entries = load_audit_log(MAX_LINES);
    text_->clear_text();
    if (entries.empty()) {
        text_->insert(QStringLiteral("  No audit log entries yet.\n"
                                     "  Every encrypt/decrypt/verify operation will be logged "
                                     "here.\n"),
                      QStringLiteral("dim"));
        bar_->setText(audit_bar_text(0, 0));
        set_colors(bar_, C.surface2, C.accent);
        return;
    }
    text_->insert(audit_heading(), QStringLiteral("head"));
    text_->insert(audit_rule(), QStringLiteral("dim"));
    std::size_t tampered = 0;
    // Entries are walked from the back, so the last loaded entry appears at the top.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // The columns get "ok" only when the result is exactly "OK"; any other result text is
        // coloured as a failure.
        text_->insert(audit_columns(*it),
                      it->result == "OK" ? QStringLiteral("ok") : QStringLiteral("fail"));
        // The mark is inserted separately so that validity is coloured on its own; a failed
        // operation on an intact line shows a red row with a green ✓.
        text_->insert(audit_mark(*it) + '\n',
                      it->valid ? QStringLiteral("ok") : QStringLiteral("warn"));
        if (!it->valid) ++tampered;
    }
    // Returning the cursor to the start keeps the newest entry in view after all the inserts.
    text_->moveCursor(QTextCursor::Start);
    bar_->setText(audit_bar_text(entries.size(), tampered));
    // A single tampered line turns the bar red; for example, 12 entries with 1 tampered give
    // "Audit log — 12 entries  ⚠ 1 tampered line(s) detected!".
    set_colors(bar_, C.surface2, tampered > 0 ? C.error : C.accent);
}

void AuditLogModal::_export() {
    const std::optional<QString> path =
        choose_save_file(dlg, QStringLiteral("Export audit log"), QStringLiteral(".log"),
                         {{QStringLiteral("Log file"), QStringLiteral("*.log")},
                          {QStringLiteral("All files"), QStringLiteral("*.*")}});
    // A cancelled chooser or an empty path exports nothing.
    if (!path || path->isEmpty()) return;
    std::size_t n = 0;
    try {
        // Any std::exception from the export becomes an error alert; on success, n is the entry
        // count shown in the message.
        n = export_audit_log(path->toStdString());
    } catch (const std::exception& e) {
        show_alert(dlg, AlertKind::Error, QStringLiteral("Export Failed"),
                   QString::fromUtf8(e.what()));
        return;
    }
    show_alert(dlg, AlertKind::Success, QStringLiteral("Export Complete"),
               QStringLiteral("Exported %1 log entries to:\n%2").arg(n).arg(*path));
}

}  // namespace kaldren
