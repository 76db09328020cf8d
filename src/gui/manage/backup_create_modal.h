#pragma once
// The window that collects a new backup: the files and folders to keep (no
// duplicates; added by choosers or by dropping), a name ("backup_{YYYYMMDD}"
// at first) and the password twice. It checks, in order, that there is an
// item, a name, a password and a matching confirmation, and closes with them.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include "gui/manage/drop_list_label.h"

#include "core/secret.h"
#include "gui/dialogs/dialog_parts.h"

namespace kaldren {

struct BackupCreateRequest {
    QStringList files;  // the items as chosen, files and folders alike
    QString name;       // trimmed
    SecretString password;
};

class BackupCreateModal : public SecretDialog<BackupCreateRequest> {
  public:
    explicit BackupCreateModal(QWidget* parent, QStringList file_paths = {});

    // Appends each path not yet listed and refreshes the list label.
    void _add_paths(const QStringList& paths);
    void _add_files();
    void _add_folder();
    void _on_backup_drop(const QStringList& paths);
    void _submit();

    // For tests and screenshots.
    const QStringList& items() const { return items_; }
    QLabel* item_label() const;
    QLabel* error_line() const { return err_; }
    QLineEdit* name_entry() const { return name_; }
    SecretEntry* password_entry() const { return pw_.entry; }
    SecretEntry* confirm_entry() const { return confirm_.entry; }

  protected:
    void _build() override;

  private:
    void _update_file_label();
    // After a chooser or a drop: the window takes the input and the focus
    // back and the password entry gets the keyboard focus.
    void _restore_modal_focus();

    QStringList items_;
    QPointer<DropListLabel> list_;
    QPointer<QLineEdit> name_;
    PasswordRow pw_;
    PasswordRow confirm_;
    QPointer<QLabel> err_;
};

// The list label's text for these items ("  · name", a folder with "/",
// at most four lines and "  … and {k} more").
QString backup_items_text(const QStringList& items, bool drop_available);

}  // namespace kaldren
