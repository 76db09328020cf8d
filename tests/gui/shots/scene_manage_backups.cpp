// The backup windows: create (five items, the password typed, a mismatch in
// the error line), restore (a backup chosen), the manager with two backups,
// rename, password change and the delete password.
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup/backup_store.h"
#include "gui/main/kaldren_app.h"
#include "gui/manage/backup_create_modal.h"
#include "gui/manage/backup_delete_password_modal.h"
#include "gui/manage/backup_manage_modal.h"
#include "gui/manage/backup_restore_modal.h"
#include "gui/manage/change_pw_modal.h"
#include "gui/manage/simple_input_modal.h"
#include "gui/shots/dialog_shot.h"
#include "gui/theme/palette.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

// Writes three small files into dir, each holding a line with its own name, and returns their full
// paths in the order written.
std::vector<std::string> some_files(const test::TempDir& dir) {
    std::vector<std::string> out;
    for (const char* name : {"tax_return_2023.pdf", "passport_scan.png", "budget.xlsx"}) {
        std::ofstream(dir / name) << "contents of " << name;
        out.push_back((dir / name).string());
    }
    return out;
}

// Two backups under password pw: one of all three files, one of only passport_scan.png, so the
// restore and manager windows have entries to list.
void two_backups(const test::TempDir& dir) {
    const std::vector<std::string> files = some_files(dir);
    create_backup(files, "Tax papers 2023", "pw");
    create_backup({files[1]}, "Passport", "pw");
}

}  // namespace

KALDREN_SHOT_SCENE(manage_backup_create) {
    test::TempDir dir;
    // Five items in all: the three files, then a folder and a further file, in the order they are
    // listed.
    std::vector<std::string> files = some_files(dir);
    fs::create_directory(dir / "photos");
    std::ofstream(dir / "notes.md") << "notes";
    QStringList items;
    for (const std::string& f : files) items << QString::fromStdString(f);
    items << QString::fromStdString((dir / "photos").string())
          << QString::fromStdString((dir / "notes.md").string());
    BackupCreateModal m(nullptr, items);
    shots::shoot_dialog<BackupCreateModal>(ctx, "backup_create", m, [](BackupCreateModal& w) {
        w.password_entry()->setText("secret");
        // The confirmation differs only in the case of its last letter, so the submit below fills
        // the error line with a mismatch.
        w.confirm_entry()->setText("secreT");
        w._submit();
    });
}

KALDREN_SHOT_SCENE(manage_backup_restore) {
    auto app = ctx.main_window();
    test::TempDir dir;
    two_backups(dir);
    // Built from the main window instead of a parent pointer, then opened, given a choice and a
    // password by hand; only show runs inside shoot_modal.
    BackupRestoreModal m(*app);
    m.open();
    // Index 0 selects the first listed backup, so the picture shows a chosen entry.
    m.select(0);
    m.password_entry()->setText("pw");
    ctx.shoot_modal("backup_restore", m.window(), [&] { m.show(); });
}

KALDREN_SHOT_SCENE(manage_backup_manage) {
    test::TempDir dir;
    // The backups are made before the manager is built, so it has two to list when it opens.
    two_backups(dir);
    BackupManageModal m(nullptr);
    shots::shoot_dialog<BackupManageModal>(ctx, "backup_manage", m);
}

KALDREN_SHOT_SCENE(manage_backup_small_windows) {
    SimpleInputModal rename(nullptr, QStringLiteral("Rename Backup"), QStringLiteral("New name:"),
                            QStringLiteral("Tax papers 2023"), C.accent_dim);
    shots::shoot_dialog<SimpleInputModal>(ctx, "backup_rename", rename);
    ChangePwModal change(nullptr, "20240101_120000_Tax_papers_2023");
    shots::shoot_dialog<ChangePwModal>(ctx, "backup_change_password", change, [](ChangePwModal& w) {
        w.current_entry()->setText("old");
        w.new_entry()->setText("new");
        // Submitting after both rows are typed puts the window's response on screen before the
        // picture is taken.
        w._submit();
    });
    BackupDeletePasswordModal del(nullptr, QStringLiteral("Tax papers 2023"));
    // No prepare step: the delete password window is photographed as it opens.
    shots::shoot_dialog<BackupDeletePasswordModal>(ctx, "backup_delete_password", del);
}
