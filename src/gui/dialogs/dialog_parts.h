#pragma once
// The pieces the dialogs share: the heading; for the password dialogs a
// password row (caption, entry and eye button on a `surface2` strip), the
// checks of a password typed twice, the error line, the right-aligned row of
// a confirming and a cancelling button, and a modal base that wipes its
// password entries whenever its window closes, however it closes.
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "gui/dialogs/secret_entry.h"
#include "gui/theme/kal_modal.h"

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace kaldren {

// Appends the heading (`colour`, "Courier New" 10 bold) and `gap` pixels.
QLabel* add_heading(KalModalBase& modal, QWidget* parent, const QString& text, const char* colour,
                    int gap);

struct PasswordRow {
    QLabel* caption = nullptr;  // null for a row without caption
    QFrame* strip = nullptr;
    SecretEntry* entry = nullptr;
    QPushButton* eye = nullptr;
};

// Appends a row to `parent`'s box, then `gap` pixels of space. `stem` names
// the widgets ("pw" -> "pw_entry", "pw_eye"); `what` is what a screen reader
// hears ("password" -> entry "Password", eye "Show password"). The eye shows
// and hides this row's text alone: shown, it takes `colour`; hidden, `text_dim`.
PasswordRow add_password_row(KalModalBase& modal, QWidget* parent, const QString& caption,
                             const char* colour, int gap, const QString& stem, const QString& what);

// The checks of a password typed twice, in order: `password` empty, then
// the two different (exactly: case and blanks count), then fewer than
// `min_chars` characters. Gives the message of the first that fails, or an
// empty text. Only temporaries share the entries' text here, so nothing holds
// it once the dialog wipes them.
struct PairMessages {
    QString empty;
    QString different;
    QString too_short;  // unused when min_chars is 0
};
QString check_pair(const SecretEntry& password, const SecretEntry* confirm, int min_chars,
                   const PairMessages& messages);

// The empty error line (`error`, FONT_SMALL, left-aligned), appended to
// `parent`'s box. It keeps one line's height while empty.
QLabel* add_error_line(KalModalBase& modal, QWidget* parent);

struct ButtonRow {
    QPushButton* confirm = nullptr;
    QPushButton* cancel = nullptr;
};
// Appends, at the bottom of `parent`'s box, the confirming button (primary,
// in `colour`, else the modal's) and `gap` px right of it the cancelling one
// (secondary, `text_mid`).
ButtonRow add_button_row(KalModalBase& modal, QWidget* parent, const char* colour,
                         const QString& confirm_text, std::function<void()> on_confirm,
                         const QString& cancel_text, std::function<void()> on_cancel, int gap = 6);

// A modal holding password entries: every way out (a button of the body, ✕,
// the window manager) empties and overwrites them before the window goes.
template <class R>
class SecretDialog : public KalModal<R> {
  protected:
    using KalModal<R>::KalModal;

    void keep_secret(SecretEntry* e) { entries_.push_back(e); }
    // A password row in the dialog's colour whose entry is wiped on close.
    PasswordRow _pw_row(QWidget* parent, const QString& caption, const QString& stem,
                        const QString& what, int gap = 8) {
        PasswordRow r = add_password_row(*this, parent, caption, this->_color, gap, stem, what);
        keep_secret(r.entry);
        return r;
    }
    void wipe_entries() {
        for (auto& e : entries_)
            if (e) e->wipe();
    }
    // Closes with `value` (no value: cancelled) after wiping the entries.
    void finish(std::optional<R> value = std::nullopt) {
        wipe_entries();
        this->_close(std::move(value));
    }
    void _close_empty() override { finish(); }

  private:
    std::vector<QPointer<SecretEntry>> entries_;
};

}  // namespace kaldren
