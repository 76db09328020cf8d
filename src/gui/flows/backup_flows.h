#pragma once
// The BACKUP menu and its three actions: create, restore and manage backups.
// Creating and restoring run on a worker behind a progress window; the
// worker hands its console lines, the closing of the progress window and
// the final toast or alert to the interface thread.
#include <QString>

#include <functional>

#include "gui/flows/progress_windows.h"

class QMenu;
class QWidget;

namespace kaldren {

class AppServices;
class UiChannel;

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
    using Work = std::function<void(int progress_id, const ProgressFeed&, const UiChannel&)>;
    // Opens a progress window with `verb` over the main window and starts
    // `work` on a worker with the window's number and feed. When no thread
    // can be started, closes the window again and says why in an alert
    // titled `failure_title`.
    void start_behind_progress(const char* verb, const QString& failure_title, Work work);

    AppServices& app_;
    // Progress windows of the runs still going; interface thread only.
    ProgressWindows progress_;
};

}  // namespace kaldren
