#pragma once
// The help window's text and the rule that styles each of its lines.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kaldren {

// The look a help line gets.
enum class HelpStyle {
    Plain,    // `text`
    Sep,      // a separator line, `text_dim`
    Heading,  // `accent`, bold
    Arrow,    // a hint line starting with "→", `warning`
    Url,      // plain, except for the address at [url_start, url_start + url_length)
};

struct HelpLineStyle {
    HelpStyle style = HelpStyle::Plain;
    int url_start = -1;
    int url_length = 0;
};

// The eleven keywords a heading line begins with, in the order of the text.
const QStringList& help_heading_keywords();

// The addresses as the help text shows them: source page, e-mail, site.
QStringList help_contact_addresses();

// The whole help text: 142 lines, the last one empty.
QString help_content();

// The style of one line: the first rule that matches its trimmed text, in
// this order: separator ("═══" or "───"), heading keyword, "→", one of
// `addresses` anywhere in the line (the earliest one; of two starting at
// the same place, the longer), plain.
HelpLineStyle help_line_style(const QString& line, const QStringList& addresses);

// 1000000 -> "1,000,000".
QString group_thousands(std::uint64_t n);

}  // namespace kaldren
