#pragma once
// The buttons of the one-click choice dialogs: large flat answer buttons that
// invert to their colour on hover, and the small "cancel" text button.
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

namespace kaldren {

struct ChoiceButton {
    QString caption;     // "  ▣  FILE"
    QString spoken;      // what a screen reader hears: "File"
    const char* colour;  // palette colour of text, hover and pressed background
    std::function<void()> on_click;
};

// Appends to `parent`'s box a row of two equally wide answer buttons, 6 px
// apart, each `surface2` with text in its colour, FONT_BTN, inner space 14 × 11.
void add_choice_row(QWidget* parent, const ChoiceButton& left, const ChoiceButton& right);

// Appends the centred "cancel" text button (`bg`, `text_dim`, FONT_SMALL).
QPushButton* add_cancel_link(QWidget* parent, std::function<void()> on_click);

}  // namespace kaldren
