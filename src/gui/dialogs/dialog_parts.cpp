/*
 * Builds the pieces the dialogs share, each appended in turn to the parent's box layout, so the
 * order of calls sets the order on screen. Labels and buttons come from the modal's own _lbl and
 * _btn, so they follow its look. Object names are fixed or derived from a stem, so the widgets can
 * be found by name.
 */
#include "gui/dialogs/dialog_parts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {

// The look uses only surface2 and fg, so hover and press show no other colour. The eye's toggle
// below recolours it by calling this again.
void style_eye(QPushButton* eye, const char* fg) {
    style_flat_button(eye, {C.surface2, fg, C.surface2, fg, C.surface2, fg, 10, 0}, courier(10));
}

// Gives the spoken entry name, e.g. "password" becomes "Password"; an empty text is returned
// unchanged.
QString capitalised(const QString& s) {
    return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1);
}

}  // namespace

QLabel* add_heading(KalModalBase& modal, QWidget* parent, const QString& text, const char* colour,
                    int gap) {
    QLabel* head = modal._lbl(parent, text, colour, courier(10, true));
    head->setObjectName(QStringLiteral("heading"));
    box(parent)->addWidget(head);
    box(parent)->addSpacing(gap);
    return head;
}

QString check_pair(const SecretEntry& password, const SecretEntry* confirm, int min_chars,
                   const PairMessages& messages) {
    // The checks run in order, so an empty entry is reported as empty, never as different or too
    // short, and a mismatch is reported before the length. With no confirm entry the mismatch
    // check is skipped.
    if (password.text().isEmpty()) return messages.empty;
    if (confirm && password.text() != confirm->text()) return messages.different;
    if (password.char_count() < min_chars) return messages.too_short;
    return {};
}

PasswordRow add_password_row(KalModalBase& modal, QWidget* parent, const QString& caption,
                             const char* colour, int gap, const QString& stem,
                             const QString& what) {
    PasswordRow row;
    QBoxLayout* col = box(parent);
    if (!caption.isEmpty()) {
        row.caption = modal._lbl(parent, caption, C.text_mid);
        row.caption->setObjectName(stem + QStringLiteral("_caption"));
        col->addWidget(row.caption);
    }

    row.strip = new QFrame(parent);
    row.strip->setObjectName(stem + QStringLiteral("_strip"));
    set_colors(row.strip, C.surface2);
    auto* line = tight_hbox(row.strip);

    row.entry = new SecretEntry(row.strip, colour);
    row.entry->setObjectName(stem + QStringLiteral("_entry"));
    row.entry->setAccessibleName(capitalised(what));
    line->addWidget(row.entry, 1);

    row.eye = new QPushButton(QStringLiteral("\u25CE"), row.strip);
    row.eye->setObjectName(stem + QStringLiteral("_eye"));
    row.eye->setCheckable(true);
    row.eye->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    set_accessible(row.eye, QStringLiteral("Show ") + what);
    style_eye(row.eye, C.text_dim);
    line->addWidget(row.eye);

    SecretEntry* entry = row.entry;
    QPushButton* eye = row.eye;
    // The connection's context is the entry, so the connection ends when the entry is destroyed.
    // The lambda holds raw pointers and the colour pointer, and that palette string must outlive
    // the row.
    QObject::connect(eye, &QPushButton::toggled, entry, [entry, eye, colour](bool shown) {
        entry->set_shown(shown);
        style_eye(eye, shown ? colour : C.text_dim);
    });

    col->addWidget(row.strip);
    col->addSpacing(gap);
    return row;
}

QLabel* add_error_line(KalModalBase& modal, QWidget* parent) {
    QLabel* err = modal._lbl(parent, QString(), C.error);
    err->setObjectName(QStringLiteral("error_line"));
    err->setMinimumHeight(err->fontMetrics().height());
    box(parent)->addWidget(err);
    return err;
}

ButtonRow add_button_row(KalModalBase& modal, QWidget* parent, const char* colour,
                         const QString& confirm_text, std::function<void()> on_confirm,
                         const QString& cancel_text, std::function<void()> on_cancel, int gap) {
    ButtonRow r;
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("button_row"));
    auto* line = tight_hbox(holder);
    line->addStretch(1);
    r.confirm = modal._btn(holder, confirm_text, std::move(on_confirm), colour);
    line->addWidget(r.confirm);
    line->addSpacing(gap);
    r.cancel = modal._btn(holder, cancel_text, std::move(on_cancel), C.text_mid, true);
    line->addWidget(r.cancel);
    QBoxLayout* col = box(parent);
    // The stretch before the holder pushes the buttons to the bottom of the box, and the stretch
    // at the start of the row pushes them to the right.
    col->addStretch(1);
    col->addWidget(holder);
    return r;
}

}  // namespace kaldren
