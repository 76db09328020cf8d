/*
 * Implements the report area and its scroll-bar styling. The constructor fixes look and behaviour
 * once, and add_style fills a name-to-style table. insert appends text at the document's end in a
 * looked-up style and records each run. clear_text empties both the document and the run list, so
 * text_of, which joins the recorded runs of one style, matches what the area shows.
 */
#include "gui/manage/styled_text.h"

#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

StyledText::StyledText(QWidget* parent, int font_size, int bar_width,
                       const QString& accessible_name)
    : QPlainTextEdit(parent) {
    // Read-only but still selectable by mouse and keyboard; Tab moves focus on instead of staying
    // in the area.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setFont(courier(font_size));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // An arrow rather than a text cursor over the text, since it cannot be edited.
    viewport()->setCursor(Qt::ArrowCursor);
    document()->setDocumentMargin(6);
    set_accessible(this, accessible_name);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, qcolor(C.surface));
    pal.setColor(QPalette::Text, qcolor(C.text));
    pal.setColor(QPalette::Highlight, qcolor(C.surface3));
    pal.setColor(QPalette::HighlightedText, qcolor(C.text_bright));
    setPalette(pal);
    style_scroll_bar(verticalScrollBar(), bar_width, C.accent);
    // The horizontal bar (long lines are never wrapped) matches it.
    horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal{background:%1;height:%2px;margin:0;border:none;}"
                       "QScrollBar::handle:horizontal{background:%3;min-width:16px;}"
                       "QScrollBar::handle:horizontal:hover,QScrollBar::handle:horizontal:pressed"
                       "{background:%4;}"
                       "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal"
                       "{width:0;border:none;}"
                       "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal"
                       "{background:none;}")
            .arg(QLatin1String(C.surface))
            .arg(bar_width)
            .arg(QLatin1String(C.surface3), QLatin1String(C.accent)));
}

void StyledText::add_style(const QString& name, const char* colour, bool bold) {
    // Redefining a name replaces its entry; only the colour pointer is stored, so the string it
    // points to must outlive the area.
    styles_[name] = Style{colour, bold};
}

void StyledText::insert(const QString& text, const QString& style) {
    QTextCharFormat format;
    // The widget's font goes into every run's format, so inserted text stays monospaced at the
    // chosen size.
    format.setFont(font());
    auto it = styles_.find(style);
    // An unknown name falls back to C.text and is never bold.
    format.setForeground(qcolor(it != styles_.end() ? it->second.colour : C.text));
    if (it != styles_.end() && it->second.bold) format.setFontWeight(QFont::Bold);
    // A fresh cursor at the document's end appends wherever the user's caret or selection is.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text, format);
    // The run keeps the name as given, even an unknown one, so text_of finds it by that name.
    runs_.push_back({text, style});
}

void StyledText::clear_text() {
    clear();
    runs_.clear();
}

// Example: insert("a","ok"), insert("b","bad"), insert("c","ok") gives "ac" for "ok"; a name never
// used gives an empty string.
QString StyledText::text_of(const QString& style) const {
    QString out;
    for (const Run& r : runs_)
        if (r.style == style) out += r.text;
    return out;
}

void style_scroll_bar(QScrollBar* bar, int width, const char* active) {
    // %1 is the trough, %2 the width, %3 the idle handle and %4 the hover/pressed handle;
    // zero-height add/sub lines hide the arrow buttons, and transparent pages let the trough show.
    bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:%1;width:%2px;margin:0;border:none;}"
                       "QScrollBar::handle:vertical{background:%3;min-height:16px;}"
                       "QScrollBar::handle:vertical:hover,QScrollBar::handle:vertical:pressed"
                       "{background:%4;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical"
                       "{height:0;border:none;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical"
                       "{background:none;}")
            .arg(QLatin1String(C.surface))
            .arg(width)
            .arg(QLatin1String(C.surface3), QLatin1String(active)));
}

}  // namespace kaldren
