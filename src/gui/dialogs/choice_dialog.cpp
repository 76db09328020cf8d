/*
 * Builds the encrypt-or-decrypt choice: a heading, two equal answer buttons and a cancel link.
 * ENCRYPT closes the dialog with OpMode::Encrypt, DECRYPT with OpMode::Decrypt, and cancel with no
 * value.
 */
#include "gui/dialogs/choice_dialog.h"

#include <QFrame>
#include <QLabel>

#include "gui/dialogs/choice_buttons.h"
#include "gui/dialogs/dialog_parts.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

ChoiceDialog::ChoiceDialog(QWidget* parent)
    : KalModal<OpMode>(parent, QStringLiteral("Choose Operation"), C.accent, 400, 178) {
    dlg->setObjectName(QStringLiteral("ChoiceDialog"));
}

void ChoiceDialog::_build() {
    QFrame* sec = _section(24, 16);
    QBoxLayout* col = box(sec);
    add_heading(*this, sec, QStringLiteral("CHOOSE OPERATION"), _color, 10);
    // The order is fixed: encryption on the left in accent, decryption on the right in accent_red.
    add_choice_row(sec,
                   {QStringLiteral("\U0001F510  ENCRYPT"), QStringLiteral("Encrypt"), C.accent,
                    [this] { _close(OpMode::Encrypt); }},
                   {QStringLiteral("\U0001F513  DECRYPT"), QStringLiteral("Decrypt"), C.accent_red,
                    [this] { _close(OpMode::Decrypt); }});
    col->addSpacing(8);
    add_cancel_link(sec, [this] { _close(); });
}

}  // namespace kaldren
