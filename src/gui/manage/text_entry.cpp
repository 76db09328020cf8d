/*
 * Builds one flat, monospaced line entry as a child of `parent`, which owns it: palette colours
 * for background, text and selection, no frame, 8-pixel margins on every side, and an accessible
 * name.
 */
#include "gui/manage/text_entry.h"

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

QLineEdit* make_text_entry(QWidget* parent, const QString& accessible_name, int font_size) {
    auto* e = new QLineEdit(parent);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, qcolor(C.surface2));
    pal.setColor(QPalette::Text, qcolor(C.text_bright));
    pal.setColor(QPalette::Highlight, qcolor(C.surface3));
    pal.setColor(QPalette::HighlightedText, qcolor(C.text_bright));
    e->setPalette(pal);
    e->setFrame(false);
    e->setTextMargins(8, 8, 8, 8);
    e->setFont(courier(font_size));
    set_accessible(e, accessible_name);
    return e;
}

}  // namespace kaldren
