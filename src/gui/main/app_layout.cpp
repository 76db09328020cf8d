// The main window's sections, top to bottom, and the small widget makers
// they are built from.
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

#include "core/constants.h"
#include "core/paths.h"
#include "gui/main/credits.h"
#include "gui/main/flags.h"
#include "gui/main/kaldren_app.h"
#include "gui/main/main_logic.h"
#include "gui/theme/app_theme.h"
#include "gui/theme/canvas.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {

// Lines the console keeps when the window is made as small as it goes.
constexpr int CONSOLE_MIN_LINES = 2;
// The least height of the window; below the sections' own least height the
// window scrolls.
constexpr int MAIN_MIN_HEIGHT = 360;

// The console: read-only, reachable by Tab, and transparent to the window's
// shortcuts (Ctrl+A opens the analysis, not "select all"); only copying a
// selection stays with it.
class ConsoleView : public QPlainTextEdit {
  public:
    using QPlainTextEdit::QPlainTextEdit;

  protected:
    // Qt sends ShortcutOverride to the focus widget before it tries window shortcuts; accepting it
    // would keep the key in the editor. Leaving it ignored while reporting it as handled lets
    // every key except Copy fall through to the window's shortcuts.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride &&
            !static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
            e->ignore();
            return true;
        }
        return QPlainTextEdit::event(e);
    }
};

// Uses the view's explicit size, so a view without a terminating NUL converts correctly; the bytes
// are read as UTF-8.
QString from_sv(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A label whose text turns `text_bright` while the pointer is over it.
class BadgeLabel : public QLabel {
  public:
    // colour_ holds the resting colour that leaveEvent restores; the pointer is stored, not
    // copied, so it must outlive the label, as the palette's constants do.
    BadgeLabel(QWidget* parent, const char* colour) : QLabel(parent), colour_(colour) {}

  protected:
    void enterEvent(QEnterEvent* e) override {
        set_colors(this, C.bg, C.text_bright);
        QLabel::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        set_colors(this, C.bg, colour_);
        QLabel::leaveEvent(e);
    }

  private:
    const char* colour_;
};

// A widget whose layout has the given margins (left, top, right, bottom).
QWidget* padded(QWidget* parent, QWidget* child, int l, int t, int r, int b) {
    // child is reparented into the new wrapper, so callers may create it with no parent (as
    // _section_label, _hsep and _title_row do) and the wrapper then owns it.
    auto* w = new QWidget(parent);
    auto* lay = tight_vbox(w);
    lay->setContentsMargins(l, t, r, b);
    child->setParent(w);
    lay->addWidget(child);
    return w;
}

}  // namespace

// Must run after root exists and before anything logs or refreshes statistics: it gives root its
// layout and creates console, _drop_cv and the _stat_cells entries that _log, _draw_drop and
// _refresh_stats depend on.
void KALDRENApp::_build_ui() {
    // The sections sit in a scroll area that shows a scroll bar only when
    // the window is smaller than their least height (a small screen, after
    // the console has given up what it can); otherwise it is invisible.
    auto* scroll = new QScrollArea(root);
    scroll->setObjectName(QStringLiteral("main_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the sections inside take it
    // A resizable widget stretches to the viewport, so when the window is larger than the sections
    // need, the extra height goes to the console rather than to empty space.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("main_content"));
    set_colors(content, C.bg);
    QVBoxLayout* main = tight_vbox(content);
    main->addWidget(_top_bar(content));
    main->addWidget(_title_row(content));

    QLabel* sub =
        make_label(content,
                   QStringLiteral("v") + from_sv(APP_VERSION) +
                       QString::fromUtf8("  \u00b7  Advanced Encryption Suite  \u00b7  CORVANE"),
                   C.text_dim, FONT_SMALL, C.bg);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setAlignment(Qt::AlignCenter);
    main->addWidget(sub);
    main->addWidget(_credits_row(content));

    main->addWidget(_hsep(content));
    main->addWidget(_usb_card(content));

    main->addWidget(_hsep(content));
    main->addWidget(_section_label(content, QStringLiteral("USB TOOLS")));
    // _button_row chooses its buttons by count: 4 gives the USB tools here, 3 the operations
    // below.
    main->addWidget(_button_row(content, 4));

    main->addWidget(_hsep(content));
    main->addWidget(_section_label(content, QStringLiteral("OPERATIONS")));
    main->addWidget(_button_row(content, 3));

    QLabel* hint = make_label(
        content,
        QString::fromUtf8("Ctrl+E  Encrypt  \u00b7  Ctrl+D  Decrypt  \u00b7  Ctrl+V  Verify  "
                          "\u00b7  Ctrl+A  Analysis"),
        C.text_dim, courier(7), C.bg);
    hint->setObjectName(QStringLiteral("shortcut_hint"));
    hint->setAlignment(Qt::AlignCenter);
    main->addWidget(hint);
    main->addSpacing(2);

    main->addWidget(_hsep(content));
    main->addWidget(_section_label(content, QStringLiteral("DROP ZONE")));
    _drop_cv = new Canvas(content, C.surface);
    _drop_cv->setObjectName(QStringLiteral("drop_zone"));
    _drop_cv->setFixedHeight(76);
    _drop_cv->setCursor(Qt::PointingHandCursor);
    _drop_cv->set_pressable(QStringLiteral("Drop zone"));
    // Click, hover and resize drive the zone's look; the resize handler redraws with _drop_active,
    // so a resize keeps whichever look was showing.
    connect(_drop_cv, &Canvas::clicked, this, &KALDRENApp::_drop_click);
    connect(_drop_cv, &Canvas::hovered, this, &KALDRENApp::_drop_hover);
    connect(_drop_cv, &Canvas::resized, this, [this] { _draw_drop(_drop_active); });
    // File drops are accepted only when DND is set; otherwise the zone works by click alone, which
    // matches the hint _draw_drop picks in that case.
    if (DND) {
        _drop_cv->accept_file_drops(true);
        connect(_drop_cv, &Canvas::dropped_payload, this, &KALDRENApp::_on_drop);
        connect(_drop_cv, &Canvas::dragHovered, this, [this](bool in) {
            _drop_hover(in);
            // repaint() paints immediately instead of scheduling an update, so the changed look is
            // drawn at once while the drag is still going on.
            if (_drop_cv) _drop_cv->repaint();
        });
    }
    main->addWidget(padded(content, _drop_cv, 30, 4, 30, 0));

    main->addWidget(_hsep(content));
    main->addWidget(_section_label(content, QStringLiteral("CONSOLE")));
    // Stretch 1 makes the console the one section that takes extra height; the others keep their
    // own size.
    main->addWidget(_console(content), 1);

    main->addWidget(_stats_strip(content));

    scroll->setWidget(content);
    tight_vbox(root)->addWidget(scroll);
    // The least width leaves room for a vertical scroll bar beside the content at its least width;
    // the height floor is MAIN_MIN_HEIGHT, and below the sections' own least height the scroll
    // area scrolls.
    root->setMinimumSize(
        content->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width(),
        MAIN_MIN_HEIGHT);

    // These lines go into the console, which _console has created by this point; the portable flag
    // is passed to ready_line to pick its wording.
    _log(ready_line(detail::IS_PORTABLE), LogLevel::Dim);
    _log(QStringLiteral("Configure a USB key binding before operating."), LogLevel::Dim);
    // Fills the cells _stats_strip registered; until it succeeds they show an em dash.
    _refresh_stats();
}

QWidget* KALDRENApp::_top_bar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = tight_hbox(bar);
    row->setContentsMargins(8, 6, 8, 0);
    row->setSpacing(4);
    const QFont f = courier(8, true);
    // make takes the action as a generic parameter so each member-function pointer connects
    // directly. Its accessible name is the object name without its first four characters,
    // upper-cased, so symbols in the caption stay out of it.
    auto make = [&](const QString& text, const ButtonLook& look, auto action) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(button_object_name(text));
        set_accessible(b, button_object_name(text).mid(4).toUpper());  // no symbols
        style_flat_button(b, look, f);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    const ButtonLook dim{C.surface2, C.accent_dim, C.accent_dim, C.bg, C.accent_dim, C.bg, 9, 4};
    make(QStringLiteral("INFO"), dim, &KALDRENApp::show_about);
    make(QStringLiteral("HELP"), dim, &KALDRENApp::show_help);
    // The returned button is kept in _backup_btn so that _show_backup_menu can hand it to the
    // backup flow.
    _backup_btn = make(QString::fromUtf8("\U0001F4BE BACKUP \u25BE"),
                       {C.surface3, C.warning, C.warning, C.bg, C.warning, C.bg, 9, 4},
                       &KALDRENApp::_show_backup_menu);
    row->addStretch(1);
    return bar;
}

QWidget* KALDRENApp::_title_row(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = tight_hbox(w);
    row->setContentsMargins(24, 6, 24, 0);

    // Created without a parent; padded reparents it into its wrapper before the row takes it.
    _icon_cv = new Canvas(nullptr, C.bg);
    _icon_cv->setObjectName(QStringLiteral("emblem"));
    _icon_cv->setFixedSize(80, 80);
    _draw_hex_icon(_icon_cv, 80);
    row->addWidget(padded(w, _icon_cv, 0, 4, 10, 0), 0, Qt::AlignTop);

    _title_cv = new Canvas(w, C.bg);
    _title_cv->setObjectName(QStringLiteral("title"));
    _title_cv->setFixedHeight(80);
    // An Ignored horizontal policy lets the title shrink below its text width, so the title's text
    // does not set the window's least width; _on_title_configure is called on each resize.
    _title_cv->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The text item is kept in _title_item; it is anchored at y 40, the middle of the 80-pixel
    // canvas, and centred vertically.
    _title_item = _title_cv->create_text(QPointF(0, 40), from_sv(APP_NAME), QColor(C.accent),
                                         FONT_TITLE, Qt::AlignLeft | Qt::AlignVCenter);
    connect(_title_cv, &Canvas::resized, this, &KALDRENApp::_on_title_configure);
    row->addWidget(_title_cv, 1, Qt::AlignTop);
    return w;
}

QWidget* KALDRENApp::_credits_row(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = tight_hbox(w);
    row->setContentsMargins(0, 4, 0, 0);
    // The stretches on both sides centre the two badges and the dot between them.
    row->addStretch(1);
    QLabel* a = _badge(w, QLatin1String(AUTHOR_1_SHORT), C.accent);
    a->setObjectName(QStringLiteral("badge_1"));
    row->addWidget(padded(w, a, 4, 0, 4, 0));
    row->addWidget(
        padded(w, make_label(w, QString(QChar(0x00B7)), C.text_dim, FONT_SUB, C.bg), 2, 0, 2, 0));
    QLabel* b = _badge(w, QLatin1String(AUTHOR_2_SHORT), C.accent_red);
    b->setObjectName(QStringLiteral("badge_2"));
    row->addWidget(padded(w, b, 4, 0, 4, 0));
    row->addStretch(1);
    return w;
}

QWidget* KALDRENApp::_usb_card(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("usb_card"));
    set_colors(card, C.surface);
    auto* col = tight_vbox(card);
    col->setContentsMargins(16, 12, 16, 12);

    auto* top = new QWidget(card);
    auto* top_row = tight_hbox(top);
    top_row->addWidget(make_label(top, QStringLiteral("USB KEY BINDING"), C.text_dim,
                                  courier(8, true), C.surface));
    top_row->addStretch(1);
    _dot_cv = new Canvas(top, C.surface);
    _dot_cv->setObjectName(QStringLiteral("status_dot"));
    _dot_cv->setFixedSize(12, 12);
    // An 8-pixel circle inset 2 pixels in its 12 by 12 canvas; the item handle is kept in
    // _dot_oval.
    _dot_oval = _dot_cv->create_oval(QRectF(QPointF(2, 2), QPointF(10, 10)), QColor(C.text_dim));
    // Not a control, but a keyboard user reaches it by Tab and a screen
    // reader announces its state in words.
    _dot_cv->setFocusPolicy(Qt::TabFocus);
    set_accessible(_dot_cv, QStringLiteral("USB key status"));
    top_row->addWidget(_dot_cv);
    top_row->addSpacing(2);
    col->addWidget(top);
    col->addSpacing(6);

    auto* sel = new QWidget(card);
    auto* sel_row = tight_hbox(sel);
    _style_combobox();
    usb_combo = new QComboBox(sel);
    usb_combo->setObjectName(QStringLiteral("usb_combo"));
    usb_combo->setEditable(false);
    usb_combo->setFont(FONT_MONO);
    // The placeholder shows while the combo has no current item, which is the case when it has no
    // entries.
    usb_combo->setPlaceholderText(NO_DRIVES_TEXT);
    usb_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With AdjustToMinimumContentsLengthWithIcon the size hint is based on 10 characters rather
    // than the entries, so a long drive name does not widen the window.
    usb_combo->setMinimumContentsLength(10);
    usb_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    usb_combo->setFocusPolicy(Qt::TabFocus);
    set_accessible(usb_combo, QStringLiteral("USB drive"));
    sel_row->addWidget(usb_combo, 1);
    sel_row->addSpacing(6);
    // The refresh button reruns refresh_usb_list; _icon_btn fixes its width.
    QPushButton* again = _icon_btn(
        sel, QString(QChar(0x21BA)), [this] { refresh_usb_list(); }, C.text_dim);
    again->setObjectName(QStringLiteral("btn_refresh_usb"));
    set_accessible(again, QStringLiteral("Refresh drive list"));
    sel_row->addWidget(again);
    sel_row->addSpacing(4);
    auto* browse = new QPushButton(QStringLiteral(" BROWSE "), sel);
    browse->setObjectName(QStringLiteral("btn_browse"));
    set_accessible(browse, QStringLiteral("BROWSE"));
    style_flat_button(browse,
                      {C.surface2, C.accent_dim, C.accent_dim, C.bg, C.accent_dim, C.bg, 6, 4},
                      courier(8, true));
    connect(browse, &QPushButton::clicked, this, &KALDRENApp::_browse_usb);
    sel_row->addWidget(browse);
    col->addWidget(sel);
    col->addSpacing(8);

    col->addWidget(_action_btn(
        card, QStringLiteral("  SET SECURE USB DRIVE"), [this] { set_usb(); }, C.accent,
        QString(QChar(0x2B21))));
    // The card comes back wrapped with 30-pixel side margins, the inset most sections use.
    return padded(parent, card, 30, 0, 30, 0);
}

// columns doubles as the selector: 4 picks the tool table and any other value the operation table.
// Because defs[i] is read for every i below columns, only 4 or 3 are in range.
QWidget* KALDRENApp::_button_row(QWidget* parent, int columns) {
    struct ButtonDef {
        const char* icon;
        const char* text;
        const char* colour;
        void (KALDRENApp::*action)();
    };
    const ButtonDef tools[] = {
        {"\u2B21", "  ANALYSIS", C.accent, &KALDRENApp::usb_analysis},
        {"\u2715", "  CLEANUP", C.accent_red, &KALDRENApp::usb_cleanup},
        {"\u2B21", "  BINDINGS", C.accent, &KALDRENApp::usb_bindings},
        {"\u2B21", "  AUDIT LOG", C.warning, &KALDRENApp::open_audit_log},
    };
    const ButtonDef ops[] = {
        {"\U0001F510", "  ENCRYPT", C.accent, &KALDRENApp::encrypt_data},
        {"\U0001F513", "  DECRYPT", C.accent_red, &KALDRENApp::decrypt_data},
        {"\u2714", "  VERIFY", C.warning, &KALDRENApp::verify_data},
    };
    const ButtonDef* defs = columns == 4 ? tools : ops;

    auto* w = new QWidget(parent);
    auto* row = tight_hbox(w);
    row->setContentsMargins(30, 4, 30, 4);
    row->setSpacing(3);
    for (int i = 0; i < columns; ++i) {
        const ButtonDef& s = defs[i];
        // The member pointer is copied into the lambda because tools and ops are local arrays that
        // are gone once this method returns, long before any click.
        auto action = s.action;
        QPushButton* b = _action_btn(
            w, QString::fromUtf8(s.text), [this, action] { (this->*action)(); }, s.colour,
            QString::fromUtf8(s.icon));
        // Ignored width: the columns share the row equally whatever the
        // captions; all buttons of a row take the row's full height.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(b, 1);
    }
    return w;
}

QWidget* KALDRENApp::_console(QWidget* parent) {
    auto* frame = new QFrame(parent);
    set_colors(frame, C.surface);
    console = new ConsoleView(frame);
    console->setObjectName(QStringLiteral("console"));
    set_accessible(console, QStringLiteral("Console"));
    console->setReadOnly(true);
    // Read-only but selectable by mouse and keyboard, so Copy, the one key ConsoleView keeps, has
    // a selection to work on.
    console->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves focus onward instead of being inserted, so a keyboard user is not trapped in the
    // console.
    console->setTabChangesFocus(true);
    console->setFocusPolicy(Qt::StrongFocus);
    console->setFrameShape(QFrame::NoFrame);
    console->setFont(FONT_STATUS);
    console->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    console->setWordWrapMode(QTextOption::WordWrap);
    // Both bars stay hidden; append_console_line moves the vertical bar to its end itself after
    // each line.
    console->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    console->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    console->viewport()->setCursor(Qt::ArrowCursor);
    console->document()->setDocumentMargin(8);
    QPalette pal = console->palette();
    pal.setColor(QPalette::Base, qcolor(C.surface));
    pal.setColor(QPalette::Text, qcolor(C.accent));
    pal.setColor(QPalette::Highlight, qcolor(C.surface3));
    console->setPalette(pal);
    // Five lines at first; on a small screen the console is what gives up
    // height, down to two lines, so that the whole window fits.
    const QFontMetrics fm(console->font());
    // For example, with a line spacing of 16 pixels: 2 × 16 + 2 × 8 (the document margin set
    // above, top and bottom) + 4 = 52 pixels.
    console->setMinimumHeight(CONSOLE_MIN_LINES * fm.lineSpacing() + 2 * 8 + 4);
    tight_vbox(frame)->addWidget(console);
    return padded(parent, frame, 30, 4, 30, 8);
}

QWidget* KALDRENApp::_stats_strip(QWidget* parent) {
    auto* strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("stats_strip"));
    set_colors(strip, C.surface);
    auto* row = tight_hbox(strip);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(2);
    const struct {
        const char* key;
        const char* caption;
        const char* colour;
    } cells[] = {{"files_encrypted", "ENCRYPTED", C.accent},
                 {"files_decrypted", "DECRYPTED", C.accent_red},
                 {"bytes_encrypted", "TOTAL SIZE", C.text_mid}};
    for (const auto& c : cells) {
        auto* frame = new QFrame(strip);
        frame->setObjectName(QStringLiteral("stat_") + QLatin1String(c.key));
        set_colors(frame, C.surface2);
        // An Ignored width shares the row equally among the three cells whatever their text, so a
        // growing number does not push the other cells aside.
        frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* col = tight_vbox(frame);
        col->setContentsMargins(12, 6, 12, 6);
        QLabel* val =
            make_label(frame, QString(QChar(0x2014)), c.colour, courier(14, true), C.surface2);
        val->setObjectName(QStringLiteral("value"));
        val->setAlignment(Qt::AlignCenter);
        QLabel* cap =
            make_label(frame, QLatin1String(c.caption), C.text_dim, courier(7, true), C.surface2);
        cap->setAlignment(Qt::AlignCenter);
        col->addWidget(val);
        col->addWidget(cap);
        row->addWidget(frame, 1);
        // The keys match those of the statistics record, which is how _refresh_stats finds each
        // cell's value label.
        _stat_cells[c.key] = StatCell{val, frame};
    }
    // The label is made in every mode; outside portable mode its text is empty, but it still takes
    // its place in the row.
    _portable_lbl =
        make_label(strip, detail::IS_PORTABLE ? QString::fromUtf8("  \u26A1 PORTABLE") : QString(),
                   C.warning, courier(8, true), C.surface);
    _portable_lbl->setObjectName(QStringLiteral("portable_label"));
    _portable_lbl->setContentsMargins(8, 0, 8, 0);
    row->addWidget(_portable_lbl);
    return padded(parent, strip, 30, 0, 30, 16);
}

// Made without a parent and reparented by padded; the object name is "section_" plus
// button_object_name of the text without its first four characters, the same trimming _top_bar
// uses.
QWidget* KALDRENApp::_section_label(QWidget* parent, const QString& text) {
    QLabel* l = make_label(nullptr, text, C.text_dim, courier(8, true), C.bg);
    l->setObjectName(QStringLiteral("section_") + button_object_name(text).mid(4));
    return padded(parent, l, 30, 10, 30, 2);
}

// A 1-pixel line with 8 pixels of space above and below and a 30-pixel inset on each side.
QWidget* KALDRENApp::_hsep(QWidget* parent) {
    auto* line = new QFrame(nullptr);
    line->setFixedHeight(1);
    set_colors(line, C.border);
    QWidget* w = padded(parent, line, 30, 8, 30, 8);
    w->setObjectName(QStringLiteral("hsep"));
    return w;
}

// The object name and the accessible name come from text alone, not icon, so neither contains the
// symbol; simplified() removes the leading spaces of captions such as "  ENCRYPT".
QPushButton* KALDRENApp::_action_btn(QWidget* parent, const QString& text,
                                     std::function<void()> command, const char* colour,
                                     const QString& icon) {
    auto* b = new QPushButton(icon + text, parent);
    b->setObjectName(button_object_name(text));
    set_accessible(b, text.simplified());
    style_flat_button(b, {C.surface2, colour, colour, C.bg, colour, C.bg, 14, 10}, FONT_BTN);
    // command is moved into the slot, which keeps it for as long as the connection lasts.
    connect(b, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    return b;
}

QPushButton* KALDRENApp::_icon_btn(QWidget* parent, const QString& symbol,
                                   std::function<void()> command, const char* colour) {
    auto* b = new QPushButton(symbol, parent);
    const QFont f = courier(13, true);
    style_flat_button(b, {C.surface2, colour, C.surface2, colour, C.border, C.text_bright, 8, 4},
                      f);
    // Three characters wide plus the inner space.
    b->setFixedWidth(3 * QFontMetrics(f).horizontalAdvance(QLatin1Char('0')) + 2 * 8);
    connect(b, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    return b;
}

QLabel* KALDRENApp::_badge(QWidget* parent, const QString& text, const char* colour) {
    // colour goes both to BadgeLabel, which restores it when the pointer leaves, and to set_colors
    // for the first look.
    auto* l = new BadgeLabel(parent, colour);
    // Plain text keeps the badge text from being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(courier(12, true));
    l->setCursor(Qt::PointingHandCursor);
    set_colors(l, C.bg, colour);
    return l;
}

// The combo box gets its look from the app-wide theme that install_theme sets; this method does
// nothing else.
void KALDRENApp::_style_combobox() {
    install_theme();
}

// The vertices lie at -30°, 30°, …, 270°, so the hexagon has a point at the top and one at the
// bottom. The radius s/2 − 2 leaves room for the 2-pixel outline: for s = 80, r = 38, the inner
// radius is 27.36, and the apex of the two leg lines is at (40, 22.4).
void KALDRENApp::_draw_hex_icon(Canvas* cv, int s) {
    const double cx = s / 2.0, cy = s / 2.0, r = s / 2.0 - 2, ri = 0.72 * r;
    QVector<QPointF> outer, inner;
    for (int i = 0; i < 6; ++i) {
        const double a = (60.0 * i - 30.0) * M_PI / 180.0;
        outer << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
        inner << QPointF(cx + ri * std::cos(a), cy + ri * std::sin(a));
    }
    cv->create_polygon(outer, QColor("#003322"), QColor(C.accent), 2);
    cv->create_polygon(inner, QColor("#0a0a0a"));
    const QPointF apex(cx, cy - 0.22 * s);
    cv->create_line({apex, QPointF(cx - 0.18 * s, cy + 0.22 * s)}, QColor(C.accent), 3, true);
    cv->create_line({apex, QPointF(cx + 0.18 * s, cy + 0.22 * s)}, QColor(C.accent), 3, true);
    cv->create_line({QPointF(cx - 0.1 * s, cy + 0.02 * s), QPointF(cx + 0.1 * s, cy + 0.02 * s)},
                    QColor(C.accent), 2, true);
}

}  // namespace kaldren
