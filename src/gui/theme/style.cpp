/*
 * Theme helpers that set widget colours through QPalette or style sheets, and that build bare
 * layouts and labels. style_flat_button turns a ButtonLook into one style sheet covering the
 * normal, hover, pressed, disabled and focus states. box reuses a container's box layout or
 * creates a tight vertical one. button_object_name turns captions into names that can be looked
 * up.
 */
#include "gui/theme/style.h"

#include <QAbstractButton>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

#include "gui/theme/palette.h"

namespace kaldren {

void set_colors(QWidget* w, const char* bg, const char* fg) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, qcolor(bg));
    // A null fg keeps the inherited text colours. When fg is given, both WindowText and Text are
    // set, so plain labels and editable text agree.
    if (fg) {
        pal.setColor(QPalette::WindowText, qcolor(fg));
        pal.setColor(QPalette::Text, qcolor(fg));
    }
    w->setPalette(pal);
    // Without autoFillBackground, a child widget does not paint the Window colour set above.
    w->setAutoFillBackground(true);
}

void style_flat_button(QAbstractButton* b, const ButtonLook& look, const QFont& font,
                       bool hand_cursor) {
    // Each multi-argument arg fills the lowest remaining placeholders: the six colours fill %1 to
    // %6, the paddings fill %7 and %8, the disabled colours fill %9 and %10, and the reduced
    // paddings fill %11 and %12. For example, pady 4 and padx 10 give a focus padding of 3px 9px,
    // plus the 1px border. The max(0, …) keeps a padding of 0 from turning negative.
    const QString sheet =
        QStringLiteral(
            "QAbstractButton{background-color:%1;color:%2;border:none;padding:%7px %8px;}"
            "QAbstractButton:hover{background-color:%3;color:%4;}"
            "QAbstractButton:pressed{background-color:%5;color:%6;}"
            "QAbstractButton:disabled{background-color:%9;color:%10;}"
            // The focus frame takes its pixel from the inner space, so a
            // focused button keeps its size.
            "QAbstractButton:focus{border:1px solid %2;padding:%11px %12px;}")
            .arg(QLatin1String(look.bg), QLatin1String(look.fg), QLatin1String(look.hover_bg),
                 QLatin1String(look.hover_fg), QLatin1String(look.press_bg),
                 QLatin1String(look.press_fg))
            .arg(look.pady)
            .arg(look.padx)
            .arg(QLatin1String(C.surface2), QLatin1String(C.text_dim))
            .arg(std::max(0, look.pady - 1))
            .arg(std::max(0, look.padx - 1));
    b->setStyleSheet(sheet);
    b->setFont(font);
    b->setFocusPolicy(Qt::TabFocus);
    // Outside a dialog class a push button ignores Return anyway; say so
    // explicitly so that no window gains a Return binding by accident.
    if (auto* p = qobject_cast<QPushButton*>(b)) {
        p->setAutoDefault(false);
        p->setDefault(false);
    }
    if (hand_cursor) b->setCursor(Qt::PointingHandCursor);
}

void set_accessible(QWidget* w, const QString& name, const QString& description) {
    w->setAccessibleName(name);
    if (!description.isNull()) w->setAccessibleDescription(description);
}

QLabel* make_label(QWidget* parent, const QString& text, const char* fg, const QFont& font,
                   const char* bg) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    set_colors(l, bg, fg);
    return l;
}

QBoxLayout* box(QWidget* container) {
    // A container that already has a box layout gets that layout back, so repeated calls add to
    // the same layout.
    if (auto* b = qobject_cast<QBoxLayout*>(container->layout())) return b;
    return tight_vbox(container);
}

QHBoxLayout* tight_hbox(QWidget* owner) {
    auto* l = new QHBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

QVBoxLayout* tight_vbox(QWidget* owner) {
    auto* l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

QString button_object_name(const QString& caption) {
    QString out = QStringLiteral("btn");
    bool gap = true;
    for (const QChar ch : caption) {
        // Only ASCII letters and digits are kept. Each run of other characters, non-ASCII letters
        // included, becomes at most one underscore, placed before the next kept character. Trace
        // "Ünter 2": "Ü" only keeps gap set, "nter" gives btn_nter, and the space then "2" gives
        // btn_nter_2. gap starts true, which puts the underscore after "btn".
        if (ch.isLetterOrNumber() && ch.unicode() < 128) {
            if (gap) out += QLatin1Char('_');
            out += ch.toLower();
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

}  // namespace kaldren
