#pragma once
// The backup manager: one card per backup with RENAME, CHANGE PW and DELETE;
// the list is rebuilt from the index after each action. Deleting asks for
// the backup's password first and refuses a wrong one before it asks to
// confirm.
#include <QPointer>
#include <QString>

#include <string>

#include "gui/theme/kal_modal.h"

namespace kaldren {

class BackupManageModal : public KalModal<bool> {
  public:
    explicit BackupManageModal(QWidget* parent);

    void _render_list();
    void _do_rename(const std::string& id, const QString& current_name);
    void _do_change_pw(const std::string& id);
    void _do_delete(const std::string& id, const QString& name);

  protected:
    void _build() override;

  private:
    QPointer<QWidget> list_;
};

}  // namespace kaldren
