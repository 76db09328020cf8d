#pragma once
// The one-line entry that takes a password. Its text is masked with "•"
// unless shown, its insertion cursor is drawn in the dialog's colour while
// the text stays `text_bright`, and it gives its text away only as a wiping
// holder (take_secret). wipe() empties it, drops its undo history and
// overwrites the last buffer Qt held the text in; the destructor wipes too,
// so a window destroyed by other means leaves no text behind either.
//
// What Qt copied while the user typed (buffers it outgrew, its per-key undo
// records) is freed without being overwritten; nothing here can reach those.
#include <QLineEdit>
#include <QTimer>

#include "core/secret.h"

namespace kaldren {

class SecretEntry : public QLineEdit {
  public:
    // `cursor_colour` is a palette colour ("#rrggbb").
    SecretEntry(QWidget* parent, const char* cursor_colour);
    ~SecretEntry() override;

    // Shown: the text in the clear; hidden: every character as "•".
    void set_shown(bool shown);
    bool shown() const { return echoMode() == QLineEdit::Normal; }

    // The text as UTF-8 in a wiping holder; the entry keeps its text.
    SecretString take_secret() const;
    // Characters in the text (code points, so an emoji counts once).
    int char_count() const;
    // Empties the entry and overwrites what it held.
    void wipe();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void restart_blink();

    const char* cursor_colour_;
    QTimer blink_;
    bool blink_on_ = false;
};

// Code points in a UTF-16 text: a surrogate pair counts as one.
int code_point_count(const QString& s);

}  // namespace kaldren
