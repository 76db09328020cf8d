/*
 * Offers the backup menu and runs its three flows. Create and restore each first collect a request
 * in a modal window. The work then runs on a worker thread behind a progress window. The worker
 * reports items through the progress feed and sends log lines and delayed interface work back
 * through UiChannel. The progress window is closed after 400 ms (0 ms on an exception) and the
 * toast or alert is shown at 500 ms (50 ms), so the result appears after the window is gone.
 * Manage only opens its window and logs when that window closes.
 */
#include "gui/flows/backup_flows.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <exception>
#include <string>
#include <vector>

#include "backup/backup_store.h"
#include "core/secret.h"
#include "core/text_format.h"
#include "gui/dialogs/progress_modal.h"
#include "gui/main/services.h"
#include "gui/manage/backup_create_modal.h"
#include "gui/manage/backup_manage_modal.h"
#include "gui/manage/backup_restore_modal.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/file_choosers.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"

namespace kaldren {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The name an item goes by in the progress window's list: its base name,
// also for a folder given with a trailing "/", with its control characters
// shown escaped like every name the window shows.
std::string item_name(const QString& item) {
    // Trailing slashes are stripped, but a lone "/" is kept; for "/" the base name is empty, so
    // the path itself is shown.
    QString path = item;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QString name = QFileInfo(path).fileName();
    return escape_control_chars((name.isEmpty() ? path : name).toStdString());
}

}  // namespace

BackupFlows::BackupFlows(AppServices& app) : app_(app) {}
BackupFlows::~BackupFlows() = default;

QMenu* BackupFlows::make_menu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("backup_menu"));
    menu->setTearOffEnabled(false);
    menu->setFont(courier(9, true));
    menu->setStyleSheet(
        QStringLiteral("QMenu{background:%1;color:%2;border:none;padding:0;}"
                       "QMenu::item{padding:5px 14px 5px 4px;background:transparent;}"
                       "QMenu::item:selected{background:%3;color:%4;}"
                       "QMenu::separator{height:1px;background:%5;margin:2px 0;}")
            .arg(QLatin1String(C.surface2), QLatin1String(C.text_bright), QLatin1String(C.warning),
                 QLatin1String(C.bg), QLatin1String(C.border)));
    // Each entry is bound to a member function pointer of this object, so one helper serves all
    // three flows.
    auto add = [&](const QString& text, const char* name, void (BackupFlows::*fn)()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        // Run after the menu has closed and let go of the input. The menu
        // deletes itself as it closes, so the call is tied to its parent.
        QObject::connect(
            a, &QAction::triggered, parent ? static_cast<QObject*>(parent) : menu,
            [this, fn] { (this->*fn)(); }, Qt::QueuedConnection);
    };
    add(QString::fromUtf8("  \U0001F4BE  Create backup"), "menu_create",
        &BackupFlows::backup_create);
    add(QString::fromUtf8("  \u2B06  Restore backup"), "menu_restore",
        &BackupFlows::backup_restore);
    menu->addSeparator();
    add(QString::fromUtf8("  \u270E  Manage backup"), "menu_manage", &BackupFlows::backup_manage);
    return menu;
}

void BackupFlows::_show_backup_menu(QWidget* anchor) {
    // Without an anchor the menu uses the application's parent widget; with neither, nothing
    // opens.
    QWidget* parent = anchor ? anchor : app_.parent_widget();
    if (!parent) return;
    QMenu* menu = make_menu(parent);
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // Placed under the anchor's bottom-left corner, or at the parent's top-left corner.
    const QPoint at =
        anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : parent->mapToGlobal(QPoint());
    menu->popup(at);
}

void BackupFlows::start_behind_progress(const char* verb, const QString& failure_title, Work work) {
    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    // The window is opened before the worker starts, so its id and feed exist when the work
    // begins.
    const ProgressWindows::Opened progress = progress_.open(parent, QLatin1String(verb));
    try {
        // The work is moved into the thread's closure; the opened window's id and feed are
        // captured by value.
        app_.start_worker([work = std::move(work), progress](const UiChannel& ch) {
            work(progress.id, progress.feed, ch);
        });
    } catch (const std::exception& e) {  // no thread could be started
        // Without this close, the window just opened would stay up with no work behind it.
        progress_.close(progress.id);
        show_alert(parent, AlertKind::Error, failure_title, QString::fromUtf8(e.what()));
    }
}

void BackupFlows::backup_create() {
    BackupCreateModal window(app_.parent_widget());
    std::optional<BackupCreateRequest> request = window.show();
    if (!request) {
        app_._log(QStringLiteral("Backup cancelled."), LogLevel::Warning);
        return;
    }
    app_._log(QString::fromUtf8("Creating backup \"%1\" (%2 item(s))\u2026")
                  .arg(request->name)
                  .arg(request->files.size()),
              LogLevel::Dim);
    std::vector<std::string> items;
    // Converted to std::string so the worker holds its own copy of every path.
    for (const QString& f : request->files) items.push_back(f.toStdString());
    // The worker gets everything by value; `this` is used only by work posted
    // back to the interface thread, which runs only while the window lives.
    start_behind_progress(
        "CREATING BACKUP", QStringLiteral("Backup Failed"),
        [this, items = std::move(items), name = request->name.toStdString(),
         password = std::move(request->password)](int key, const ProgressFeed& feed,
                                                  const UiChannel& ch) {
            try {
                const long long n = static_cast<long long>(items.size());
                // Every item name is fed before create_backup runs, so 3 items report 0/3, 1/3 and
                // 2/3 up front and 3/3 only after the backup returns.
                for (long long i = 0; i < n; ++i)
                    feed(i, n, item_name(QString::fromStdString(items[i])));
                const BackupResult r = create_backup(items, name, password.view());
                feed(n, n);
                ch.log(qs(r.message), r.ok ? LogLevel::Success : LogLevel::Error);
                ch.post(400, [this, key] { progress_.close(key); });
                // The result is copied into the posted closure, since the worker's copy ends with
                // the thread.
                ch.post(500, [this, r, name] {
                    if (r.ok)
                        app_._toast(
                            QString::fromUtf8("\u2713  Backup \"%1\" created").arg(qs(name)),
                            AlertKind::Success);
                    else
                        show_alert(app_.parent_widget(), AlertKind::Error,
                                   QStringLiteral("Backup Failed"), qs(r.message));
                });
            } catch (const std::exception& e) {
                const QString error = QString::fromUtf8(e.what());
                ch.log(QStringLiteral("Backup error: ") + error, LogLevel::Error);
                ch.post(0, [this, key] { progress_.close(key); });
                ch.post(50, [this, error] {
                    show_alert(app_.parent_widget(), AlertKind::Error,
                               QStringLiteral("Backup Failed"), error);
                });
            }
        });
}

void BackupFlows::backup_restore() {
    std::optional<BackupRestoreRequest> request;
    {
        BackupRestoreModal window(app_);
        request = window.show();
    }
    if (!request) {
        app_._log(QStringLiteral("Restore cancelled."), LogLevel::Warning);
        return;
    }
    // Cancelling the chooser leaves dest_dir empty, which the prompt presents as restoring to the
    // original paths.
    const std::optional<QString> dest =
        choose_directory(app_.parent_widget(),
                         QStringLiteral("Restore to folder (Cancel = restore to original paths)"));
    app_._log(QString::fromUtf8("Restoring backup\u2026"), LogLevel::Dim);
    std::optional<std::string> dest_dir;
    if (dest) dest_dir = dest->toStdString();
    start_behind_progress(
        "RESTORING BACKUP", QStringLiteral("Restore Error"),
        [this, id = request->id, password = std::move(request->password), dest_dir](
            int key, const ProgressFeed& feed, const UiChannel& ch) {
            try {
                // Stays 1 when the id is missing from the index, so the bar still goes from 0/1 to
                // 1/1.
                long long total = 1;
                for (const BackupIndexEntry& e : _load_backup_index()) {
                    if (e.id != id) continue;
                    total = static_cast<long long>(e.file_count);
                    break;
                }
                feed(0, total, "Decrypting\u2026");
                const RestoreResult r = restore_backup(id, password.view(), dest_dir);
                feed(total, total);
                ch.log(qs(r.message), r.ok ? LogLevel::Success : LogLevel::Error);
                // At most the first 5 restored paths are logged, with control characters escaped.
                for (std::size_t i = 0; i < r.paths.size() && i < 5; ++i)
                    ch.log(QString::fromUtf8("  \u2192 ") + qs(escape_control_chars(r.paths[i])),
                           LogLevel::Dim);
                ch.post(400, [this, key] { progress_.close(key); });
                // Only the outcome, the path count and the message are captured, not the whole
                // result.
                ch.post(500, [this, ok = r.ok, n = r.paths.size(), message = qs(r.message)] {
                    if (ok)
                        app_._toast(QString::fromUtf8("\u2713  %1 file(s) restored").arg(n),
                                    AlertKind::Success);
                    else
                        show_alert(app_.parent_widget(), AlertKind::Error,
                                   QStringLiteral("Restore Failed"), message);
                });
            } catch (const std::exception& e) {
                const QString error = QString::fromUtf8(e.what());
                ch.log(QStringLiteral("Restore error: ") + error, LogLevel::Error);
                ch.post(0, [this, key] { progress_.close(key); });
                ch.post(50, [this, error] {
                    show_alert(app_.parent_widget(), AlertKind::Error,
                               QStringLiteral("Restore Error"), error);
                });
            }
        });
}

void BackupFlows::backup_manage() {
    {
        // The scope destroys the manager window before the closing line is logged.
        BackupManageModal window(app_.parent_widget());
        window.show();
    }
    app_._log(QStringLiteral("Backup manager closed."), LogLevel::Dim);
}

}  // namespace kaldren
