/*
 * Builds the answer buttons and the cancel link of the choice dialogs. add_choice_row puts two
 * buttons made by answer_button into a holder widget and appends it to the parent's box.
 * add_cancel_link appends a small centred text button.
 */
#include "gui/dialogs/choice_buttons.h"

#include <QPushButton>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {
QPushButton* answer_button(QWidget* parent, const ChoiceButton& c) {
    auto* b = new QPushButton(c.caption, parent);
    b->setObjectName(button_object_name(c.caption));
    set_accessible(b, c.spoken);
    style_flat_button(b, {C.surface2, c.colour, c.colour, C.bg, c.colour, C.bg, 14, 11}, FONT_BTN);
    // Both take half the row, whatever their captions' widths.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A button without on_click is still shown but does nothing when pressed.
    if (c.on_click) QObject::connect(b, &QPushButton::clicked, c.on_click);
    return b;
}
}  // namespace

void add_choice_row(QWidget* parent, const ChoiceButton& left, const ChoiceButton& right) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("choice_row"));
    auto* row = tight_hbox(holder);
    row->setSpacing(6);
    row->addWidget(answer_button(holder, left), 1);
    row->addWidget(answer_button(holder, right), 1);
    box(parent)->addWidget(holder);
}

QPushButton* add_cancel_link(QWidget* parent, std::function<void()> on_click) {
    auto* b = new QPushButton(QStringLiteral("cancel"), parent);
    b->setObjectName(QStringLiteral("btn_cancel"));
    set_accessible(b, QStringLiteral("Cancel"));
    style_flat_button(b, {C.bg, C.text_dim, C.bg, C.text_dim, C.bg, C.text_dim, 4, 1}, FONT_SMALL);
    // on_click is moved into the connection; an empty function leaves the link inert.
    if (on_click) QObject::connect(b, &QPushButton::clicked, std::move(on_click));
    // AlignHCenter keeps the link at its own width in the middle, instead of stretched across the
    // box.
    box(parent)->addWidget(b, 0, Qt::AlignHCenter);
    return b;
}

}  // namespace kaldren
