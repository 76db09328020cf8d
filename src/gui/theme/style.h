#pragma once
// Small helpers shared by every window: solid colours, flat buttons with hover
// and pressed colours, plain-text labels, and the layout of a container.
#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QString>

class QAbstractButton;
class QWidget;

namespace kaldren {

// Paints the widget's own background (and text colour, when given) solidly.
void set_colors(QWidget* w, const char* bg, const char* fg = nullptr);

// The colours of a flat, borderless button in its three states.
struct ButtonLook {
    const char* bg;
    const char* fg;
    const char* hover_bg;
    const char* hover_fg;
    const char* press_bg;
    const char* press_fg;
    int padx = 0;  // inner space left and right, pixels
    int pady = 0;  // inner space above and below, pixels
};
// Applies the look, the font and the hand cursor. Disabled buttons show
// `text_dim` on `surface2` whatever their colours. The button takes the focus
// by Tab only (a click leaves the focus where it was, e.g. in an entry), is
// pressed by Space and by nothing else (Return and Escape stay free for the
// window), and shows a 1-px frame in its text colour while it has the focus.
void style_flat_button(QAbstractButton* b, const ButtonLook& look, const QFont& font,
                       bool hand_cursor = true);

// The name (and optional description) that screen readers announce for a
// widget whose visible text is a symbol or carries decoration ("✕" -> "Close").
void set_accessible(QWidget* w, const QString& name, const QString& description = {});

// A label that shows its text literally (never as rich text), in the given
// colours and font.
QLabel* make_label(QWidget* parent, const QString& text, const char* fg, const QFont& font,
                   const char* bg);

// The box layout of a container, created as a tight vertical box when the
// container has none yet.
QBoxLayout* box(QWidget* container);
// A new horizontal or vertical box layout without margins or spacing.
QHBoxLayout* tight_hbox(QWidget* owner = nullptr);
QVBoxLayout* tight_vbox(QWidget* owner = nullptr);

// A stable object name derived from a caption: "btn_" followed by its letters
// and digits in lower case, words joined by "_" ("  OK  " -> "btn_ok",
// "SKIP (no reset)" -> "btn_skip_no_reset"). Tests find buttons by it.
QString button_object_name(const QString& caption);

}  // namespace kaldren
