/*
 * Builds the restore window and checks the chosen backup and its password before handing back a
 * request. _build reads the index into entries_ and makes one radio per entry, so radios_[i] and
 * entries_[i] stand for the same backup. _submit finds the checked radio, reads that entry again
 * by id, and checks the password either at once or on a worker. While a worker check runs,
 * checking_ and the disabled controls block a second submit. on_checked then either finishes with
 * checking_id_ or shows "Wrong password." and keeps the window open.
 */
#include "gui/manage/backup_restore_modal.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include "gui/main/services.h"
#include "gui/manage/backup_rows.h"
#include "gui/manage/styled_text.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"
#include "gui/theme/ui_post.h"

namespace kaldren {

BackupRestoreModal::BackupRestoreModal(AppServices& app)
    : SecretDialog<BackupRestoreRequest>(app.parent_widget(), QStringLiteral("Restore Backup"),
                                         C.accent, 580, 520),
      app_(app) {
    dlg->setObjectName(QStringLiteral("BackupRestoreModal"));
}

void BackupRestoreModal::_build() {
    // entries_ is filled only here, and the radios below follow its order, so a row number indexes
    // both vectors.
    entries_ = _load_backup_index();
    QFrame* sec = _section(24, 14);
    QBoxLayout* col = box(sec);
    col->addWidget(
        _lbl(sec, QStringLiteral("SELECT BACKUP TO RESTORE"), C.text_dim, courier(8, true)));
    col->addSpacing(8);

    // With no entries no radios exist, so RESTORE always stops at "Select a backup from the list."
    if (entries_.empty()) {
        QLabel* none = _lbl(sec,
                            QString::fromUtf8("  No backups found.\n  Create one with  BACKUP "
                                              "\u25BE \u2192 Back up your data."),
                            C.text_mid, courier(9));
        none->setObjectName(QStringLiteral("backups_empty"));
        col->addWidget(none);
        col->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(sec);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        style_scroll_bar(scroll->verticalScrollBar(), 8, C.accent);
        auto* list = new QWidget(scroll);
        list->setObjectName(QStringLiteral("backup_rows"));
        set_colors(list, C.bg);
        auto* ll = tight_vbox(list);
        ll->setAlignment(Qt::AlignTop);
        ll->setSpacing(6);
        // One choice among rows that are not siblings.
        auto* group = new QButtonGroup(list);
        group->setExclusive(true);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const BackupIndexEntry& e = entries_[i];
            auto* row = new QWidget(list);
            auto* rl = tight_vbox(row);
            auto* radio = new QRadioButton(QString::fromStdString(e.name), row);
            // Each row gets a distinct name from its index, e.g. backup_choice_0 for the first
            // entry.
            radio->setObjectName(QStringLiteral("backup_choice_%1").arg(i));
            radio->setFont(courier(9, true));
            QPalette pal = radio->palette();
            pal.setColor(QPalette::WindowText, qcolor(C.text_bright));
            radio->setPalette(pal);
            group->addButton(radio);
            set_accessible(radio, QString::fromStdString(e.name), backup_info_line(e));
            rl->addWidget(radio);
            QLabel* info = make_label(row, backup_info_line(e), C.text_mid, courier(8), C.bg);
            info->setContentsMargins(24, 0, 0, 0);
            rl->addWidget(info);
            ll->addWidget(row);
            // One pointer per entry, in entries_ order; a destroyed button leaves a null QPointer,
            // which every loop over radios_ checks.
            radios_.push_back(radio);
        }
        scroll->setWidget(list);
        col->addWidget(scroll, 1);
    }
    col->addSpacing(10);

    pw_ = _pw_row(sec, QStringLiteral("BACKUP PASSWORD"), QStringLiteral("pw"),
                  QStringLiteral("backup password"), 6);
    err_ = add_error_line(*this, sec);
    col->addSpacing(6);

    auto* foot = new QWidget(sec);
    auto* fl = tight_hbox(foot);
    fl->addStretch(1);
    // Kept so that set_checking can disable RESTORE while a worker check runs; CANCEL is never
    // disabled.
    restore_btn_ = _btn(
        foot, QStringLiteral("  RESTORE  "), [this] { _submit(); }, C.accent);
    fl->addWidget(restore_btn_);
    fl->addSpacing(8);
    fl->addWidget(_btn(
        foot, QStringLiteral("  CANCEL  "), [this] { finish(); }, C.text_mid, true));
    col->addWidget(foot);
    pw_.entry->setFocus();
}

void BackupRestoreModal::select(std::size_t row) {
    // Rows outside the list are ignored; through the exclusive group, checking one radio unchecks
    // the others.
    if (row < radios_.size() && radios_[row]) radios_[row]->setChecked(true);
}

void BackupRestoreModal::set_error(const QString& text, const char* colour) {
    if (!err_) return;
    err_->setText(text);
    set_colors(err_, C.bg, colour);
}

// Turning on disables RESTORE, the password strip and every radio, so neither the choice nor the
// password can change before on_checked runs.
void BackupRestoreModal::set_checking(bool on) {
    checking_ = on;
    if (restore_btn_) restore_btn_->setEnabled(!on);
    if (pw_.strip) pw_.strip->setEnabled(!on);
    for (const auto& r : radios_)
        if (r) r->setEnabled(!on);
}

void BackupRestoreModal::_submit() {
    // A click during a worker check, or after the window has closed, does nothing.
    if (checking_ || is_closed()) return;
    std::optional<std::size_t> chosen;
    // The last checked index wins; the exclusive group leaves at most one checked.
    for (std::size_t i = 0; i < radios_.size(); ++i)
        if (radios_[i] && radios_[i]->isChecked()) chosen = i;
    if (!chosen) {
        set_error(QStringLiteral("Select a backup from the list."), C.error);
        return;
    }
    if (pw_.entry->text().isEmpty()) {
        set_error(QStringLiteral("Enter the backup password."), C.error);
        return;
    }
    const std::string id = entries_[*chosen].id;
    // The index as it is now, not as it was when the window opened.
    const std::optional<BackupIndexEntry> entry = find_backup_entry(id);
    // Three cases: the entry has gone from the index (no check here, the request is handed back as
    // is), a quick check done here on the window's thread, or a slow check sent to a worker.
    if (!entry || !backup_password_check_is_slow(*entry)) {
        if (entry && backup_password_refused(*entry, pw_.entry->take_secret().str())) {
            set_error(QStringLiteral("Wrong password."), C.error);
            return;
        }
        finish(BackupRestoreRequest{id, pw_.entry->take_secret()});
        return;
    }
    // One key derivation: on a worker, while this window keeps painting.
    set_error(QString::fromUtf8("Checking password\u2026"), C.text_mid);
    set_checking(true);
    checking_id_ = id;
    // The worker gets its own copies of the entry and the password, plus the window's guard.
    app_.start_worker([entry = *entry, password = pw_.entry->take_secret(), window = ui_guard(),
                       this](const UiChannel&) {
        const bool refused = backup_password_refused(entry, password.view());
        // The answer goes back to the interface thread through the guard, so on_checked runs only
        // while the window is alive.
        post_to_ui(window, 0, [this, refused] { on_checked(refused); });
    });
}

void BackupRestoreModal::on_checked(bool refused) {
    // Re-enables the controls first, so after a refusal the user can edit the password and submit
    // again.
    set_checking(false);
    if (refused) {
        set_error(QStringLiteral("Wrong password."), C.error);
        if (pw_.entry) pw_.entry->setFocus();
        return;
    }
    set_error(QString(), C.error);
    // Uses the id saved before the worker started; the radios were disabled meanwhile, so it still
    // matches the checked row.
    finish(BackupRestoreRequest{checking_id_, pw_.entry->take_secret()});
}

}  // namespace kaldren
