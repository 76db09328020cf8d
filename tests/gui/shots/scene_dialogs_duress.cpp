// The duress dialog as it opens (fields hidden, CONFIRM disabled) and with
// the box checked, a password typed and a decoy file chosen.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QWidget>

#include "gui/dialogs/duress_dialog.h"
#include "gui/shots/dialog_shot.h"
#include "gui/theme/ui_script.h"

using namespace kaldren;

KALDREN_SHOT_SCENE(dialogs_duress) {
    {
        DuressDialog d(nullptr);
        shots::shoot_dialog<DuressDialog>(ctx, "duress_unchecked", d);
    }
    const QString decoy = QDir::home().filePath("holiday_notes.txt");
    QFile f(decoy);
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(1536, 'x'));
    f.close();
    DuressDialog d(nullptr);
    shots::shoot_dialog<DuressDialog>(ctx, "duress_checked", d, [&](DuressDialog& m) {
        m.window()->findChild<QCheckBox*>("duress_check")->setChecked(true);
        m.window()->findChild<QLineEdit*>("pw_entry")->setText("innocent");
        ui_script::answer_chooser({decoy});
        m._browse_decoy();
    });
    QFile::remove(decoy);
}
