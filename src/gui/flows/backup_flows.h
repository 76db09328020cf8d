#pragma once
// The BACKUP menu and its three actions: create, restore and manage backups.
class QWidget;

namespace kaldren {

class AppServices;

class BackupFlows {
  public:
    explicit BackupFlows(AppServices& app);

    // Opens the menu below `anchor` (the BACKUP button).
    void _show_backup_menu(QWidget* anchor);
    void backup_create();
    void backup_restore();
    void backup_manage();

  private:
    AppServices& app_;
};

}  // namespace kaldren
