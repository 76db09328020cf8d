/*
 * Builds the modal that asks whether an encryption or decryption targets a file or a folder, on
 * top of KalModal<TargetKind>. The mode chooses the accent colour (C.accent for Encrypt,
 * C.accent_red otherwise) and the verb in the heading. Each choice button closes the modal with
 * its TargetKind, and the cancel link closes it with no value.
 */
#include "gui/dialogs/file_type_dialog.h"

#include <QFrame>
#include <QLabel>

#include "gui/dialogs/choice_buttons.h"
#include "gui/dialogs/dialog_parts.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

FileTypeDialog::FileTypeDialog(QWidget* parent, OpMode mode)
    : KalModal<TargetKind>(parent, QStringLiteral("Select Target"),
                           mode == OpMode::Encrypt ? C.accent : C.accent_red, 400, 188),
      mode_(mode) {
    dlg->setObjectName(QStringLiteral("FileTypeDialog"));
}

void FileTypeDialog::_build() {
    QFrame* sec = _section(24, 16);
    QBoxLayout* col = box(sec);
    add_heading(
        *this, sec,
        QStringLiteral("WHAT DO YOU WANT TO %1?")
            .arg(mode_ == OpMode::Encrypt ? QStringLiteral("ENCRYPT") : QStringLiteral("DECRYPT")),
        _color, 10);
    // Both buttons share the mode's colour; only the glyph, text and returned kind differ.
    add_choice_row(sec,
                   {QStringLiteral("  \u25A3  FILE"), QStringLiteral("File"), _color,
                    [this] { _close(TargetKind::File); }},
                   {QStringLiteral("  \u25A6  FOLDER"), QStringLiteral("Folder"), _color,
                    [this] { _close(TargetKind::Folder); }});
    col->addSpacing(8);
    add_cancel_link(sec, [this] { _close(); });
}

}  // namespace kaldren
