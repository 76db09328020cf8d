#pragma once
// The BACKUP menu and its three actions: create, restore and manage backups.
// Creating and restoring run on a worker behind a progress window; the
// worker hands its console lines, the closing of the progress window and
// the final toast or alert to the interface thread.
#include <map>
#include <memory>

class QMenu;
class QWidget;

namespace kaldren {

class AppServices;
class ProgressModal;

class BackupFlows {
  public:
    explicit BackupFlows(AppServices& app);
    ~BackupFlows();

    // Opens the menu below `anchor` (the BACKUP button).
    void _show_backup_menu(QWidget* anchor);
    void backup_create();
    void backup_restore();
    void backup_manage();

    // The menu itself, unopened (its actions call the three operations).
    QMenu* make_menu(QWidget* parent);

  private:
    // The progress window of run `key`, opened over the main window.
    std::shared_ptr<ProgressModal> open_progress(int key, const char* verb);
    void close_progress(int key);

    AppServices& app_;
    // Progress windows of the runs still going, by run; interface thread only.
    std::map<int, std::shared_ptr<ProgressModal>> progress_;
    int next_run_ = 0;
};

}  // namespace kaldren
