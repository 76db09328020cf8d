#pragma once
// The read-only report area of the analysis and audit windows: monospaced
// text without line wrapping on `surface`, a themed vertical scroll bar, and
// named text styles (a colour, optionally bold) that each inserted run of
// text takes. The runs are kept, so tests can read which text got which style.
#include <QPlainTextEdit>
#include <QString>

#include <map>
#include <utility>
#include <vector>

class QScrollBar;

namespace kaldren {

class StyledText : public QPlainTextEdit {
    Q_OBJECT
  public:
    // `font_size` in points; the scroll bar is `bar_width` pixels wide.
    StyledText(QWidget* parent, int font_size, int bar_width, const QString& accessible_name);

    // Defines (or redefines) a style.
    void add_style(const QString& name, const char* colour, bool bold = false);
    // Appends `text` (line breaks included) in the named style; an unknown
    // name takes the area's plain text colour.
    void insert(const QString& text, const QString& style);
    // Removes all text.
    void clear_text();

    struct Run {
        QString text;
        QString style;
    };
    // All text of the given style, runs joined in order.
    QString text_of(const QString& style) const;

  private:
    struct Style {
        const char* colour;
        bool bold;
    };
    std::map<QString, Style> styles_;
    std::vector<Run> runs_;
};

// A vertical scroll bar `width` pixels wide: a `surface` trough and a
// `surface3` handle that takes `active` while pressed or hovered.
void style_scroll_bar(QScrollBar* bar, int width, const char* active);

}  // namespace kaldren
