/*
 * Builds the one-line text prompt. The default text is preselected, so typing replaces it. Return
 * and OK both close with the entry's text, while CANCEL closes with no value.
 */
#include "gui/manage/simple_input_modal.h"

#include <QLineEdit>
#include <QPushButton>

#include "gui/dialogs/dialog_parts.h"
#include "gui/manage/text_entry.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

SimpleInputModal::SimpleInputModal(QWidget* parent, const QString& title, const QString& label,
                                   const QString& default_text, const char* color)
    : KalModal<QString>(parent, title, color, 420, 222), label_(label), default_(default_text) {
    dlg->setObjectName(QStringLiteral("SimpleInputModal"));
}

void SimpleInputModal::_build() {
    QFrame* sec = _section();
    QBoxLayout* col = box(sec);
    col->addWidget(_lbl(sec, label_, C.text_mid));
    col->addSpacing(6);
    // The label serves both as the caption above and as the entry's accessible name; the entry
    // keeps make_text_entry's default size.
    entry_ = make_text_entry(sec, label_);
    entry_->setObjectName(QStringLiteral("input_entry"));
    entry_->setText(default_);
    entry_->selectAll();
    // Return closes at once with the text as it stands; an empty text is returned, not refused.
    QObject::connect(entry_, &QLineEdit::returnPressed, [this] { _close(entry_->text()); });
    col->addWidget(entry_);
    add_button_row(
        *this, sec, nullptr, QStringLiteral("OK"), [this] { _close(entry_->text()); },
        QStringLiteral("CANCEL"), [this] { _close(); }, 8);
    entry_->setFocus();
}

}  // namespace kaldren
