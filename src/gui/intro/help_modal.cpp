/*
 * Builds the help window's body and fills it from the help text. _build lays out a bordered frame
 * holding a read-only QTextBrowser with a custom scroll bar, then a footer with CLOSE. fill walks
 * help_content() line by line, asks help_line_style how each line looks, and writes it into the
 * document with a matching character format. Links carry the project URL as their target, and
 * clicks go through one handler that opens the source page whatever was clicked. text_ is set
 * during _build, so text_area() returns null until then.
 */
#include "gui/intro/help_modal.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "gui/intro/help_text.h"
#include "gui/intro/url_opener.h"
#include "gui/intro/web_addresses.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {

// The help text's bar: 10 px, a `surface` trough and a flat `surface3`
// slider that turns `accent` while the pointer is over it or drags it.
class HelpScrollBar : public QScrollBar {
  public:
    // Mouse tracking is on so move events arrive without a button held, which lets the slider
    // light up on plain hover.
    explicit HelpScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
        setObjectName(QStringLiteral("help_scroll"));
        setMouseTracking(true);
    }
    QSize sizeHint() const override { return {10, QScrollBar::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {10, QScrollBar::minimumSizeHint().height()}; }
    bool slider_lit() const { return hover_ || isSliderDown(); }

  protected:
    // Trough and slider are painted here rather than by the style; when maximum is not above
    // minimum there is nothing to scroll, and only the trough is drawn.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), qcolor(C.surface));
        if (maximum() <= minimum()) return;
        p.fillRect(slider_rect(), qcolor(slider_lit() ? C.accent : C.surface3));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        set_hover(slider_rect().contains(e->position().toPoint()));
        QScrollBar::mouseMoveEvent(e);
    }
    // The base handler runs first so isSliderDown() is already false; the hover is then rechecked
    // at the release point, so a drag that ends off the slider leaves it unlit.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QScrollBar::mouseReleaseEvent(e);
        set_hover(slider_rect().contains(e->position().toPoint()));
    }
    void leaveEvent(QEvent* e) override {
        set_hover(false);
        QScrollBar::leaveEvent(e);
    }

  private:
    // Asks the current style for the slider's geometry using this bar's own options, so the
    // painted slider and the hover test match where the base class takes clicks and drags.
    QRect slider_rect() const {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider,
                                       this);
    }
    // Repaints only when the hover state actually changes, not on every mouse move.
    void set_hover(bool on) {
        if (hover_ == on) return;
        hover_ = on;
        update();
    }
    bool hover_ = false;
};

// Works on a copy of the font, so setting the underline leaves the caller's font untouched.
QTextCharFormat char_format(const char* colour, const QFont& font, bool underline = false) {
    QTextCharFormat f;
    f.setForeground(qcolor(colour));
    QFont fo = font;
    fo.setUnderline(underline);
    f.setFont(fo);
    return f;
}

}  // namespace

HelpModal::HelpModal(QWidget* parent)
    : KalModal<bool>(parent, QStringLiteral("Help & Guide"), C.accent, 660, 560) {
    dlg->setObjectName(QStringLiteral("HelpModal"));
}

QTextBrowser* HelpModal::text_area() const {
    return text_;
}

void HelpModal::_build() {
    // A `surface` frame 1 px inside the body: the text, and its bar at the right.
    auto* inset = new QWidget(_inner);
    auto* inset_box = tight_vbox(inset);
    inset_box->setContentsMargins(1, 1, 1, 1);
    auto* frame = new QFrame(inset);
    frame->setObjectName(QStringLiteral("help_frame"));
    set_colors(frame, C.surface);
    auto* row = tight_hbox(frame);
    inset_box->addWidget(frame);

    auto* text = new QTextBrowser(frame);
    text_ = text;
    text->setObjectName(QStringLiteral("help_text"));
    set_accessible(text, QStringLiteral("Help text"));
    text->setFrameShape(QFrame::NoFrame);
    QPalette pal = text->palette();
    pal.setColor(QPalette::Base, qcolor(C.surface));
    pal.setColor(QPalette::Text, qcolor(C.text));
    pal.setColor(QPalette::Highlight, qcolor(C.surface3));
    text->setPalette(pal);
    text->setFont(courier(9));
    text->document()->setDocumentMargin(16);
    text->setWordWrapMode(QTextOption::WordWrap);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    // Both link-following modes are off, so a click does not make the browser load the href into
    // itself; it only emits anchorClicked, which the handler below answers.
    text->setOpenLinks(false);
    text->setOpenExternalLinks(false);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The custom bar replaces the default one; with the policy always on, its 10 px column stays
    // reserved even when the text fits, and then it shows only the trough.
    text->setVerticalScrollBar(new HelpScrollBar(text));
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->viewport()->setCursor(Qt::ArrowCursor);
    // Whichever address is clicked, the source page opens.
    QObject::connect(text, &QTextBrowser::anchorClicked,
                     [](const QUrl&) { open_url(QUrl(project_url())); });
    fill(text);
    text->setReadOnly(true);
    row->addWidget(text, 1);
    // Stretch 1 gives the inset all spare height, so the footer keeps its natural size at the
    // bottom.
    box(_inner)->addWidget(inset, 1);

    auto* footer = new QWidget(_inner);
    auto* fl = tight_hbox(footer);
    fl->setContentsMargins(24, 12, 24, 12);
    fl->addStretch(1);
    fl->addWidget(_btn(
        footer, QStringLiteral("  CLOSE  "), [this] { _close(); }, C.accent));
    box(_inner)->addWidget(footer);
}

void HelpModal::fill(QTextBrowser* text) {
    const QTextCharFormat plain = char_format(C.text, courier(9));
    const QTextCharFormat sep = char_format(C.text_dim, courier(9));
    const QTextCharFormat heading = char_format(C.accent, courier(10, true));
    const QTextCharFormat arrow = char_format(C.warning, courier(9));
    // Every link shares this one format, so each address in the text points to the project URL
    // regardless of which address it shows.
    QTextCharFormat url = char_format(C.accent, courier(9), true);
    url.setAnchor(true);
    url.setAnchorHref(project_url());

    const QStringList addresses = help_contact_addresses();
    const QStringList lines = help_content().split(QLatin1Char('\n'));
    QTextDocument* doc = text->document();
    // Clearing first means a second fill replaces the content instead of appending to it.
    doc->clear();
    QTextCursor c(doc);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A new block goes in before every line but the first, so n lines make exactly n blocks;
        // the text ends in a newline, which gives one empty last block.
        if (i > 0) c.insertBlock(QTextBlockFormat(), plain);
        const QString& line = lines[i];
        const HelpLineStyle s = help_line_style(line, addresses);
        switch (s.style) {
            case HelpStyle::Sep:
                c.insertText(line, sep);
                break;
            case HelpStyle::Heading:
                c.insertText(line, heading);
                break;
            case HelpStyle::Arrow:
                c.insertText(line, arrow);
                break;
            // The line is written in three pieces around the address, using offsets into the
            // untrimmed line as help_line_style returns them; start 15 and length 10 give plain
            // [0,15), link [15,25), and plain from 25 on.
            case HelpStyle::Url:
                c.insertText(line.left(s.url_start), plain);
                c.insertText(line.mid(s.url_start, s.url_length), url);
                c.insertText(line.mid(s.url_start + s.url_length), plain);
                break;
            case HelpStyle::Plain:
                c.insertText(line, plain);
                break;
        }
    }
    // Puts the cursor at the start, so the window opens scrolled to the top rather than where
    // writing stopped.
    text->moveCursor(QTextCursor::Start);
}

}  // namespace kaldren
