#include "gui/dialogs/secret_entry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStringEncoder>
#include <QStyleFactory>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"

namespace kaldren {

namespace {

// Masks with "•" at once (no last-character preview) and lets Qt draw no
// cursor of its own: the entry draws it in its own colour.
class EntryStyle : public QProxyStyle {
  public:
    EntryStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        if (m == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(m, o, w);
    }
    int styleHint(StyleHint h, const QStyleOption* o, const QWidget* w,
                  QStyleHintReturn* r) const override {
        if (h == SH_LineEdit_PasswordCharacter) return 0x2022;
        if (h == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(h, o, w, r);
    }
};

QStyle* entry_style() {
    static QPointer<EntryStyle> style;
    if (!style) {
        style = new EntryStyle;
        style->setParent(qApp);
    }
    return style;
}

constexpr int kCursorWidth = 2;

}  // namespace

int code_point_count(const QString& s) {
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

SecretEntry::SecretEntry(QWidget* parent, const char* cursor_colour)
    : QLineEdit(parent), cursor_colour_(cursor_colour) {
    setStyle(entry_style());
    setEchoMode(QLineEdit::Password);
    setFrame(false);
    setTextMargins(8, 8, 8, 8);
    setFont(courier(11));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, qcolor(C.surface2));
    pal.setColor(QPalette::Window, qcolor(C.surface2));
    pal.setColor(QPalette::Text, qcolor(C.text_bright));
    setPalette(pal);
    const int flash = QApplication::cursorFlashTime();
    blink_.setInterval(flash > 0 ? flash / 2 : 0);
    connect(&blink_, &QTimer::timeout, this, [this] {
        blink_on_ = !blink_on_;
        update();
    });
}

SecretEntry::~SecretEntry() {
    wipe();
}

void SecretEntry::set_shown(bool shown) {
    setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

SecretString SecretEntry::take_secret() const {
    const QString t = text();  // shares the entry's buffer, copies nothing
    SecretString out;
    SecretText& s = out.str();
    QStringEncoder utf8(QStringEncoder::Utf8);
    s.resize(static_cast<std::size_t>(utf8.requiredSpace(t.size())));
    char* end = utf8.appendToBuffer(s.data(), t);
    s.resize(static_cast<std::size_t>(end - s.data()));  // same buffer, wiped with the holder
    return out;
}

int SecretEntry::char_count() const {
    return code_point_count(text());
}

void SecretEntry::wipe() {
    QString held = text();  // shares the entry's buffer
    // setText (unlike clear) also drops the undo records of every key typed.
    setText(QString());
    // Now `held` is normally the buffer's only owner and may be overwritten
    // in place, including the spare room after the text where characters
    // deleted earlier may still lie.
    if (held.isEmpty() || !held.isDetached()) return;
    auto& d = held.data_ptr();
    QChar* first = held.data() - d.freeSpaceAtBegin();
    OPENSSL_cleanse(first, static_cast<std::size_t>(d.constAllocatedCapacity()) * sizeof(QChar));
}

void SecretEntry::restart_blink() {
    blink_on_ = true;
    if (blink_.interval() > 0) blink_.start();
    update();
}

void SecretEntry::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    restart_blink();
}

void SecretEntry::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    blink_.stop();
    blink_on_ = false;
    update();
}

void SecretEntry::keyPressEvent(QKeyEvent* e) {
    QLineEdit::keyPressEvent(e);
    if (hasFocus()) restart_blink();
}

void SecretEntry::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    if (!hasFocus() || !blink_on_ || isReadOnly()) return;
    // cursorRect() reaches 5 pixels left of the insertion point and is one
    // pixel taller than the line.
    const QRect r = cursorRect();
    QPainter p(this);
    p.fillRect(QRect(r.x() + 5, r.y(), kCursorWidth, r.height() - 1), qcolor(cursor_colour_));
}

}  // namespace kaldren
