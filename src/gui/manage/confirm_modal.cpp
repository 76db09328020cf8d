/*
 * Builds the confirm window from the question and detail stored at construction, and maps its two
 * buttons to true and false. confirm() builds the window on the stack, waits for it, and turns no
 * value into false.
 */
#include "gui/manage/confirm_modal.h"

#include <QLabel>
#include <QPushButton>

#include "gui/dialogs/dialog_parts.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

ConfirmModal::ConfirmModal(QWidget* parent, const QString& question, const QString& detail,
                           const char* color)
    : KalModal<bool>(parent, QStringLiteral("Confirm"), color, 440, 222),
      question_(question),
      detail_(detail) {
    dlg->setObjectName(QStringLiteral("ConfirmModal"));
}

void ConfirmModal::_build() {
    QFrame* sec = _section();
    QBoxLayout* col = box(sec);
    QLabel* q = _lbl(sec, question_, C.text_bright, courier(10, true), QStringLiteral("w"), 370);
    q->setObjectName(QStringLiteral("confirm_question"));
    col->addWidget(q);
    col->addSpacing(6);
    // Wrapped at the window's width, so that no line of it is cut off.
    QLabel* d = _lbl(sec, detail_, C.text_mid);
    d->setWordWrap(true);
    d->setObjectName(QStringLiteral("confirm_detail"));
    col->addWidget(d);
    add_button_row(
        *this, sec, _color, QStringLiteral("CONFIRM"), [this] { _close(true); },
        QStringLiteral("CANCEL"), [this] { _close(false); }, 8);
}

bool confirm(QWidget* parent, const QString& question, const QString& detail, const char* color) {
    ConfirmModal m(parent, question, detail, color);
    // Closing with ✕ gives no value, which becomes false just like CANCEL.
    return m.show().value_or(false);
}

}  // namespace kaldren
