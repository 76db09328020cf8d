/*
 * Collects a new backup's items, name and password in a modal. The constructor and _add_paths keep
 * items_ free of duplicates, and every change rebuilds the list label through _update_file_label
 * and backup_items_text. Items arrive through the file and folder choosers or by a drop on the
 * list; after each, _restore_modal_focus brings the window and the password entry back. _submit
 * checks the fields in order and, once all pass, finishes with a BackupCreateRequest.
 */
#include "gui/manage/backup_create_modal.h"

#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "gui/dialogs/dialog_parts.h"
#include "gui/main/flags.h"
#include "gui/manage/drop_list_label.h"
#include "gui/manage/text_entry.h"
#include "gui/theme/file_choosers.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

// With no items the label gives instructions, adding the drag-and-drop hint only when dropping is
// available. Otherwise it lists up to four names; for example, six items show four lines and "  …
// and 2 more".
QString backup_items_text(const QStringList& items, bool drop_available) {
    if (items.isEmpty()) {
        QString t =
            QString::fromUtf8("  No items selected \u2014 click + ADD FILES / + ADD FOLDER");
        if (drop_available) t += QStringLiteral("\n  or drag & drop here");
        return t;
    }
    QStringList lines;
    for (qsizetype i = 0; i < items.size() && i < 4; ++i) {
        const QFileInfo info(items[i]);
        QString name = info.fileName();
        if (name.isEmpty()) name = items[i];  // a root folder has no base name
        // The trailing slash marks folders; isDir checks the path on disk when the label is built.
        if (info.isDir()) name += QLatin1Char('/');
        lines << QString::fromUtf8("  \u00B7 ") + name;
    }
    if (items.size() > 4) lines << QString::fromUtf8("  \u2026 and %1 more").arg(items.size() - 4);
    return lines.join(QLatin1Char('\n'));
}

BackupCreateModal::BackupCreateModal(QWidget* parent, QStringList file_paths)
    : SecretDialog<BackupCreateRequest>(parent, QStringLiteral("Create Backup"), C.warning, 500,
                                        560) {
    dlg->setObjectName(QStringLiteral("BackupCreateModal"));
    // The initial paths keep their order, and a repeated path is listed once.
    for (const QString& p : file_paths)
        if (!items_.contains(p)) items_ << p;
}

QLabel* BackupCreateModal::item_label() const {
    return list_;
}

void BackupCreateModal::_build() {
    QFrame* sec = _section(24, 14);
    QBoxLayout* col = box(sec);

    // Heading.
    auto* head = new QWidget(sec);
    auto* hl = tight_hbox(head);
    hl->addWidget(_lbl(head, QString::fromUtf8("\U0001F4BE"), C.warning, courier(20)));
    hl->addSpacing(12);
    auto* words = new QWidget(head);
    auto* wl = tight_vbox(words);
    wl->addWidget(_lbl(words, QStringLiteral("CREATE BACKUP"), C.text_bright, courier(12, true)));
    wl->addWidget(_lbl(words,
                       QString::fromUtf8("Original files \u00B7 password-protected \u00B7 no USB "
                                         "required"),
                       C.text_mid, courier(8)));
    hl->addWidget(words, 1);
    col->addWidget(head);
    col->addSpacing(12);

    // The item box.
    auto* items = new QFrame(sec);
    set_colors(items, C.surface2);
    auto* il = tight_vbox(items);
    il->setContentsMargins(10, 8, 10, 10);
    auto* cap = new QWidget(items);
    auto* cl = tight_hbox(cap);
    cl->addWidget(make_label(cap, QStringLiteral("FILES / FOLDERS TO BACK UP"), C.text_dim,
                             courier(7, true), C.surface2));
    cl->addStretch(1);
    // This helper builds both add buttons; the member pointer passed in decides which chooser a
    // click opens, and the lambda calls it on this.
    auto add_btn = [&](const QString& text, const char* colour, void (BackupCreateModal::*fn)()) {
        auto* b = new QPushButton(text, cap);
        b->setObjectName(button_object_name(text));
        set_accessible(b, text);
        style_flat_button(b, {C.surface3, colour, colour, C.bg, colour, C.bg, 8, 3},
                          courier(7, true));
        QObject::connect(b, &QPushButton::clicked, [this, fn] { (this->*fn)(); });
        return b;
    };
    cl->addWidget(
        add_btn(QStringLiteral("+ ADD FILES"), C.warning, &BackupCreateModal::_add_files));
    cl->addSpacing(4);
    cl->addWidget(
        add_btn(QStringLiteral("+ ADD FOLDER"), C.accent, &BackupCreateModal::_add_folder));
    il->addWidget(cap);
    il->addSpacing(6);
    list_ = new DropListLabel(items);
    list_->setObjectName(QStringLiteral("backup_items"));
    list_->setFont(courier(8));
    // The minimum height is five text lines plus 14 pixels, room for four item lines and the "…
    // more" line.
    list_->setMinimumHeight(QFontMetrics(list_->font()).lineSpacing() * 5 + 14);
    // The same DND flag that switches drops on here also decides whether the label text shows the
    // drop hint.
    list_->setAcceptDrops(DND);
    set_accessible(list_, QStringLiteral("Items to back up"));
    // Dropped paths take the same route as chooser results, including the focus restore.
    QObject::connect(list_, &DropListLabel::dropped,
                     [this](const QStringList& paths) { _on_backup_drop(paths); });
    il->addWidget(list_);
    col->addWidget(items);
    col->addSpacing(12);

    // Name.
    col->addWidget(_lbl(sec, QStringLiteral("BACKUP NAME"), C.text_mid));
    col->addSpacing(4);
    name_ = make_text_entry(sec, QStringLiteral("Backup name"));
    name_->setObjectName(QStringLiteral("backup_name"));
    // The default name is "backup_" followed by today's date in yyyyMMdd form.
    name_->setText(QStringLiteral("backup_") + QDate::currentDate().toString("yyyyMMdd"));
    col->addWidget(name_);
    col->addSpacing(10);

    // Passwords.
    pw_ = _pw_row(sec, QStringLiteral("Backup Password"), QStringLiteral("pw"),
                  QStringLiteral("backup password"));
    confirm_ = _pw_row(sec, QStringLiteral("Confirm"), QStringLiteral("confirm"),
                       QStringLiteral("password confirmation"), 6);
    err_ = add_error_line(*this, sec);
    add_button_row(
        *this, sec, C.warning, QStringLiteral("CREATE BACKUP"), [this] { _submit(); },
        QStringLiteral("CANCEL"), [this] { finish(); }, 8);

    // Runs once the label exists, so the empty-list instructions show when the window opens.
    _update_file_label();
    pw_.entry->setFocus();
}

void BackupCreateModal::_update_file_label() {
    // list_ is a QPointer, so nothing happens before _build or after the label is destroyed.
    if (list_) list_->setText(backup_items_text(items_, DND));
}

void BackupCreateModal::_add_paths(const QStringList& paths) {
    for (const QString& p : paths)
        if (!p.isEmpty() && !items_.contains(p)) items_ << p;
    _update_file_label();
}

void BackupCreateModal::_add_files() {
    _add_paths(choose_open_files(dlg, QStringLiteral("Select files to include in backup")));
    _restore_modal_focus();
}

void BackupCreateModal::_add_folder() {
    const std::optional<QString> folder =
        choose_directory(dlg, QStringLiteral("Select folder to include in backup"));
    // A cancelled chooser gives no value, and a chosen path that is not a directory at this point
    // is ignored.
    if (folder && QFileInfo(*folder).isDir()) _add_paths({*folder});
    _restore_modal_focus();
}

void BackupCreateModal::_on_backup_drop(const QStringList& paths) {
    _add_paths(paths);
    _restore_modal_focus();
}

void BackupCreateModal::_restore_modal_focus() {
    // The 10 ms timer lets the chooser or drop finish first. Binding it to dlg stops it from
    // firing after the dialog object is destroyed, and the check inside skips a modal that has
    // closed meanwhile.
    QTimer::singleShot(10, dlg, [this] {
        if (!dlg || is_closed()) return;
        dlg->raise();
        dlg->activateWindow();
        // pw_.entry is tested because the entry widget may already be gone.
        if (pw_.entry) pw_.entry->setFocus(Qt::ActiveWindowFocusReason);
    });
}

void BackupCreateModal::_submit() {
    // A submit that arrives after the dialog closed is ignored.
    if (is_closed()) return;
    const QString name = name_->text().trimmed();
    QString problem;
    // The checks run in order and stop at the first problem, so with no items and no name only
    // "Add at least one file." is shown.
    if (items_.isEmpty())
        problem = QStringLiteral("Add at least one file.");
    else if (name.isEmpty())
        problem = QStringLiteral("Backup name cannot be empty.");
    else
        problem = check_pair(*pw_.entry, confirm_.entry, 0,
                             {QStringLiteral("Backup password cannot be empty."),
                              QStringLiteral("Passwords do not match."), QString()});
    // An empty problem means every check passed, including check_pair's test of the password and
    // its confirmation.
    if (!problem.isEmpty()) {
        err_->setText(problem);
        return;
    }
    // The request carries the items, the trimmed name and the secret taken from the password
    // entry.
    finish(BackupCreateRequest{items_, name, pw_.entry->take_secret()});
}

}  // namespace kaldren
