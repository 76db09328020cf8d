/*
 * Builds the password prompt for an encryption or a decryption on top of
 * SecretDialog<SecretString>. When confirm is on, the window is taller and gains the back-up
 * warning and a second entry. Pressing Enter in either entry, or clicking CONFIRM, runs _submit,
 * which checks the entries and finishes with the password; CANCEL finishes with no value. The mode
 * chooses the colour, the title and the heading.
 */
#include "gui/dialogs/password_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {
// The constructor and the heading both take their colour from this: accent for Encrypt, accent_red
// for Decrypt.
const char* colour_for(OpMode mode) {
    return mode == OpMode::Encrypt ? C.accent : C.accent_red;
}
}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent, bool confirm, OpMode mode)
    : SecretDialog<SecretString>(parent,
                                 mode == OpMode::Encrypt ? QStringLiteral("Encryption Password")
                                                         : QStringLiteral("Decryption Password"),
                                 colour_for(mode), 460, confirm ? 420 : 280),
      confirm_(confirm),
      mode_(mode) {
    dlg->setObjectName(QStringLiteral("PasswordDialog"));
}

// Paints an outer frame in the warning colour with 1-pixel margins around an inner widget. It
// places a glyph at the top left beside two warning lines and a hint, then appends the whole frame
// and 14 pixels of space to the parent's layout, which must already exist.
void PasswordDialog::add_backup_warning(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("backup_warning"));
    set_colors(frame, C.warning);  // the 1-pixel border
    auto* outer = tight_vbox(frame);
    outer->setContentsMargins(1, 1, 1, 1);
    auto* inside = new QWidget(frame);
    set_colors(inside, C.surface3);
    outer->addWidget(inside);

    auto* row = tight_hbox(inside);
    row->setContentsMargins(12, 8, 12, 8);
    QLabel* glyph =
        make_label(inside, QStringLiteral("\u26A0"), C.warning, courier(13, true), C.surface3);
    glyph->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addSpacing(10);

    auto* lines = new QWidget(inside);
    set_colors(lines, C.surface3);
    auto* col = tight_vbox(lines);
    for (const char* text :
         {"IT'S STRONGLY RECOMMENDED THAT YOU", "BACK UP YOUR DATA BEFORE ENCRYPTING"})
        col->addWidget(
            make_label(lines, QString::fromUtf8(text), C.warning, courier(8, true), C.surface3));
    col->addWidget(
        make_label(lines, QStringLiteral("Use  BACKUP \u25BE  in the top menu to create a backup."),
                   C.text_mid, courier(7), C.surface3));
    row->addWidget(lines, 1);

    box(parent)->addWidget(frame);
    box(parent)->addSpacing(14);
}

void PasswordDialog::_build() {
    QFrame* sec = _section(26, 18);
    // Added first so that, when confirming, the warning sits above the heading.
    if (confirm_) add_backup_warning(sec);

    add_heading(*this, sec,
                mode_ == OpMode::Encrypt ? QStringLiteral("ENCRYPTION PASSWORD")
                                         : QStringLiteral("DECRYPTION PASSWORD"),
                _color, 8);

    pw_ = _pw_row(sec, QStringLiteral("Password"), QStringLiteral("pw"), QStringLiteral("password"),
                  10);
    // Enter submits from either entry, so the checks run the same way as with CONFIRM.
    QObject::connect(pw_.entry, &QLineEdit::returnPressed, [this] { _submit(); });
    if (confirm_) {
        confirm_row_ = _pw_row(sec, QStringLiteral("Confirm"), QStringLiteral("confirm"),
                               QStringLiteral("confirmation"), 10);
        QObject::connect(confirm_row_.entry, &QLineEdit::returnPressed, [this] { _submit(); });
    }
    err_ = add_error_line(*this, sec);
    add_button_row(
        *this, sec, _color, QStringLiteral("CONFIRM"), [this] { _submit(); },
        QStringLiteral("CANCEL"), [this] { finish(); });
    // Focus goes to the first entry, so typing can start at once.
    pw_.entry->setFocus();
}

void PasswordDialog::_submit() {
    // The null check covers a call made before _build has created the entries.
    if (is_closed() || !pw_.entry) return;
    // No minimum length: one character is a password.
    const QString problem = check_pair(*pw_.entry, confirm_ ? confirm_row_.entry : nullptr, 0,
                                       {QStringLiteral("Password cannot be empty."),
                                        QStringLiteral("Passwords do not match \u2014 try again."),
                                        {}});
    if (!problem.isEmpty()) {
        err_->setText(problem);
        return;
    }
    // The password is taken out of the first entry; the confirmation entry was only used for the
    // comparison.
    finish(pw_.entry->take_secret());
}

}  // namespace kaldren
