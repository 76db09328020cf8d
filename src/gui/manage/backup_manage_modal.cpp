/*
 * Lists the saved backups as cards in a scroll area and runs rename, change-password and delete on
 * them. _render_list rebuilds every card from _load_backup_index. Each action opens its own modal,
 * calls the backup store and then rebuilds the list, so the cards match the index as it stands
 * after the action. Each card's buttons capture the backup's id and name by value, so they do not
 * depend on the index vector that built them.
 */
#include "gui/manage/backup_manage_modal.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "backup/backup_store.h"
#include "gui/manage/backup_delete_password_modal.h"
#include "gui/manage/backup_rows.h"
#include "gui/manage/change_pw_modal.h"
#include "gui/manage/confirm_modal.h"
#include "gui/manage/simple_input_modal.h"
#include "gui/manage/styled_text.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

BackupManageModal::BackupManageModal(QWidget* parent)
    : KalModal<bool>(parent, QStringLiteral("Manage Backups"), C.accent_dim, 620, 540) {
    dlg->setObjectName(QStringLiteral("BackupManageModal"));
}

void BackupManageModal::_build() {
    QFrame* sec = _section(20, 14);
    QBoxLayout* col = box(sec);
    col->addWidget(_lbl(sec,
                        QString::fromUtf8("BACKUP MANAGER  \u2014  rename \u00B7 change password "
                                          "\u00B7 delete"),
                        C.text_dim, courier(8, true)));
    col->addSpacing(10);

    // More cards than the window holds scroll.
    auto* scroll = new QScrollArea(sec);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable content widget lets the card list follow the viewport's width, and the
    // horizontal bar stays off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    style_scroll_bar(scroll->verticalScrollBar(), 8, C.accent_dim);
    list_ = new QWidget(scroll);
    list_->setObjectName(QStringLiteral("backup_cards"));
    set_colors(list_, C.bg);
    auto* ll = tight_vbox(list_);
    ll->setSpacing(6);
    // Top alignment keeps a short list at the top rather than spreading the cards over the height.
    ll->setAlignment(Qt::AlignTop);
    scroll->setWidget(list_);
    col->addWidget(scroll, 1);

    auto* foot = new QWidget(sec);
    auto* fl = tight_hbox(foot);
    fl->setContentsMargins(0, 10, 0, 0);
    fl->addStretch(1);
    fl->addWidget(_btn(foot, QStringLiteral("  CLOSE  "), [this] { _close(); }));
    col->addWidget(foot);

    _render_list();
}

void BackupManageModal::_render_list() {
    if (!list_) return;
    QBoxLayout* ll = box(list_);
    // The cards go later: this may run inside a click on one of their buttons.
    while (QLayoutItem* item = ll->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hiding takes the old card out of view at once, while deleteLater frees it only after
            // the current event, so a button whose click started this rebuild is still alive when
            // its handler returns.
            w->hide();
            w->deleteLater();
        }
        // Deleting the layout item frees only the item; deleteLater handles the widget itself.
        delete item;
    }
    const std::vector<BackupIndexEntry> index = _load_backup_index();
    if (index.empty()) {
        QLabel* none =
            make_label(list_, QStringLiteral("  No backups found."), C.text_mid, courier(9), C.bg);
        none->setObjectName(QStringLiteral("backups_empty"));
        ll->addWidget(none);
        return;
    }
    int n = 0;
    for (const BackupIndexEntry& e : index) {
        auto* card = new QFrame(list_);
        // Cards are named backup_card_0, backup_card_1 and so on, in index order.
        card->setObjectName(QStringLiteral("backup_card_%1").arg(n++));
        set_colors(card, C.surface2);
        auto* cl = tight_hbox(card);
        cl->setContentsMargins(12, 8, 10, 8);
        auto* words = new QWidget(card);
        auto* wl = tight_vbox(words);
        const QString name = QString::fromStdString(e.name);
        QLabel* title = make_label(words, name, C.text_bright, courier(10, true), C.surface2);
        title->setObjectName(QStringLiteral("backup_name"));
        wl->addWidget(title);
        wl->addSpacing(2);
        QLabel* info = make_label(words, backup_info_line(e), C.text_mid, courier(8), C.surface2);
        info->setObjectName(QStringLiteral("backup_info"));
        wl->addWidget(info);
        cl->addWidget(words, 1);

        // This helper appends one action button to the current card. It captures card, cl and name
        // by reference, so it is used only within this iteration.
        auto action = [&](const QString& text, const char* colour, const QString& what,
                          std::function<void()> fn) {
            auto* b = new QPushButton(text, card);
            b->setObjectName(button_object_name(text));
            // The accessible name joins the action and the backup, for example "Delete" and a
            // backup named "docs" give "Delete docs".
            set_accessible(b, what + QStringLiteral(" ") + name);
            style_flat_button(b, {C.surface3, colour, colour, C.bg, colour, C.bg, 8, 4},
                              courier(8, true));
            QObject::connect(b, &QPushButton::clicked, std::move(fn));
            cl->addSpacing(4);
            cl->addWidget(b);
        };
        // The id is copied out of the entry so that each lambda holds its own string.
        const std::string id = e.id;
        action(QString::fromUtf8("\u270E RENAME"), C.accent_dim, QStringLiteral("Rename"),
               [this, id, name] { _do_rename(id, name); });
        action(QString::fromUtf8("\U0001F511 CHANGE PW"), C.warning,
               QStringLiteral("Change password of"), [this, id] { _do_change_pw(id); });
        action(QString::fromUtf8("\u2715 DELETE"), C.accent_red, QStringLiteral("Delete"),
               [this, id, name] { _do_delete(id, name); });
        ll->addWidget(card);
    }
}

void BackupManageModal::_do_rename(const std::string& id, const QString& current_name) {
    SimpleInputModal ask(dlg, QStringLiteral("Rename Backup"), QStringLiteral("New name:"),
                         current_name, C.accent_dim);
    // A cancelled prompt, or an answer that is empty after trimming, renames nothing.
    const std::optional<QString> answer = ask.show();
    const QString name = answer ? answer->trimmed() : QString();
    if (name.isEmpty()) return;
    // The store's message is shown as a success or an error, and the list is rebuilt in either
    // case.
    const BackupResult r = rename_backup(id, name.toStdString());
    show_alert(dlg, r.ok ? AlertKind::Success : AlertKind::Error, QStringLiteral("Rename"),
               QString::fromStdString(r.message));
    _render_list();
}

void BackupManageModal::_do_change_pw(const std::string& id) {
    // The list is rebuilt after the change-password modal closes, whatever its outcome.
    ChangePwModal(dlg, id).show();
    _render_list();
}

void BackupManageModal::_do_delete(const std::string& id, const QString& name) {
    BackupDeletePasswordModal ask(dlg, name);
    const std::optional<SecretString> password = ask.show();
    // A cancelled prompt returns before any check runs.
    if (!password) return;
    // Only the check value in the index is compared; no stored file is opened.
    if (const std::optional<BackupIndexEntry> entry = find_backup_entry(id)) {
        // The wait cursor is set and restored under the same test, so each override is paired with
        // a restore.
        if (backup_password_check_is_slow(*entry)) QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool refused = backup_password_refused(*entry, password->view());
        if (backup_password_check_is_slow(*entry)) QApplication::restoreOverrideCursor();
        if (refused) {
            show_alert(dlg, AlertKind::Error, QStringLiteral("Wrong Password"),
                       QStringLiteral("Incorrect backup password.\nDeletion aborted."));
            return;
        }
    }
    // Even after the password is accepted, deletion still needs a yes in this confirmation.
    if (!confirm(dlg, QStringLiteral("Delete backup \"%1\"?").arg(name),
                 QStringLiteral("This action cannot be undone."), C.accent_red))
        return;
    // The store's message is shown, and the list is rebuilt after success or failure.
    const BackupResult r = delete_backup(id);
    show_alert(dlg, r.ok ? AlertKind::Success : AlertKind::Error, QStringLiteral("Delete"),
               QString::fromStdString(r.message));
    _render_list();
}

}  // namespace kaldren
