/*
 * Builds the dialog that offers an optional second password with a decoy file, on top of
 * SecretDialog<DuressChoice>. _build lays out the check box, a block holding two password rows and
 * the decoy chooser, then the error line and a CONFIRM / SKIP button row. _toggle keeps that
 * block's visibility and the CONFIRM button's state in step with the check box. _browse_decoy
 * reads the chosen file, up to MAX_SLOT_CONTENT bytes, into decoy_data_, which starts as an empty
 * shared buffer. _submit checks the two entries and finishes with the password and that buffer,
 * while SKIP finishes with no value.
 */
#include "gui/dialogs/duress_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/text_format.h"
#include "engine/container_format.h"
#include "gui/dialogs/decoy_file.h"
#include "gui/theme/file_choosers.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {
// fromStdString reads the bytes as UTF-8.
QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

DuressDialog::DuressDialog(QWidget* parent)
    : SecretDialog<DuressChoice>(parent, QStringLiteral("Duress Password"), C.warning, 540, 460) {
    dlg->setObjectName(QStringLiteral("DuressDialog"));
}

void DuressDialog::_build() {
    QFrame* sec = _section(24, 16);
    QBoxLayout* col = box(sec);
    add_heading(*this, sec, QStringLiteral("DURESS / PLAUSIBLE DENIABILITY"), _color, 6);
    QLabel* info =
        _lbl(sec,
             QStringLiteral("Optional \u2014 set a second 'duress' password that decrypts to an\n"
                            "innocent decoy file. Both passwords produce a valid decryption.\n"
                            "An adversary cannot determine which password is real.\n\n"
                            "Use case: lawyers, journalists, activists under coercion."),
             C.text_mid, std::nullopt, QStringLiteral("w"), 490);
    info->setObjectName(QStringLiteral("info"));
    col->addWidget(info);
    col->addSpacing(10);

    check_ = new QCheckBox(QStringLiteral("Enable duress password for this encryption"), sec);
    check_->setObjectName(QStringLiteral("duress_check"));
    check_->setFont(courier(9, true));
    check_->setCursor(Qt::PointingHandCursor);
    {
        QPalette pal = check_->palette();
        pal.setColor(QPalette::WindowText, qcolor(C.warning));
        pal.setColor(QPalette::Base, qcolor(C.surface3));  // the indicator
        pal.setColor(QPalette::Text, qcolor(C.warning));   // its check mark
        pal.setColor(QPalette::Window, qcolor(C.bg));
        check_->setPalette(pal);
    }
    // _toggle reads block_ and confirm_btn_, which do not exist yet at this point; this works only
    // because nothing toggles the box before the explicit _toggle() call at the end of _build.
    QObject::connect(check_, &QCheckBox::toggled, [this] { _toggle(); });
    col->addWidget(check_);
    col->addSpacing(8);

    // The block that the check box shows and hides, in its place above the
    // error line.
    block_ = new QWidget(sec);
    block_->setObjectName(QStringLiteral("duress_block"));
    set_colors(block_, C.bg);
    tight_vbox(block_);
    pw_ = _pw_row(block_, QStringLiteral("Duress Password"), QStringLiteral("pw"),
                  QStringLiteral("duress password"));
    confirm_row_ = _pw_row(block_, QStringLiteral("Confirm"), QStringLiteral("confirm"),
                           QStringLiteral("confirmation"));
    QLabel* decoy_caption = _lbl(
        block_, QStringLiteral("Decoy file (shown when duress password is used):"), C.text_mid);
    box(block_)->addWidget(decoy_caption);
    box(block_)->addSpacing(2);

    auto* decoy_line = new QWidget(block_);
    set_colors(decoy_line, C.surface2);
    auto* dl = tight_hbox(decoy_line);
    decoy_label_ = make_label(decoy_line, QStringLiteral("(empty file \u2014 no content)"),
                              C.text_mid, courier(8), C.surface2);
    decoy_label_->setObjectName(QStringLiteral("decoy_label"));
    decoy_label_->setContentsMargins(8, 4, 8, 4);
    // A long file name is cut at the right instead of widening the window.
    decoy_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dl->addWidget(decoy_label_, 1);
    auto* browse = new QPushButton(QStringLiteral(" BROWSE "), decoy_line);
    browse->setObjectName(QStringLiteral("btn_browse"));
    set_accessible(browse, QStringLiteral("Browse for decoy file"));
    style_flat_button(browse, {C.surface2, C.warning, C.warning, C.bg, C.warning, C.bg, 4, 4},
                      courier(8, true));
    QObject::connect(browse, &QPushButton::clicked, [this] { _browse_decoy(); });
    dl->addWidget(browse);
    box(block_)->addWidget(decoy_line);
    box(block_)->addSpacing(8);
    col->addWidget(block_);

    err_ = add_error_line(*this, sec);
    ButtonRow buttons = add_button_row(
        *this, sec, _color, QStringLiteral("CONFIRM"), [this] { _submit(); },
        QStringLiteral("SKIP (no duress)"), [this] { finish(); });
    confirm_btn_ = buttons.confirm;
    // The box starts unchecked, so this first call hides the block and disables CONFIRM; only SKIP
    // works until the user ticks the box.
    _toggle();
}

void DuressDialog::_toggle() {
    // _toggle is public, so the null check covers a call made before _build has created the box.
    if (is_closed() || !check_) return;
    const bool on = check_->isChecked();
    block_->setVisible(on);
    confirm_btn_->setEnabled(on);
}

void DuressDialog::_browse_decoy() {
    if (is_closed()) return;
    const std::optional<QString> chosen =
        choose_open_file(dlg, QStringLiteral("Select decoy file (shown on duress decryption)"));
    // Checked again after the chooser returns, because the dialog may have been closed while the
    // chooser was open.
    if (!chosen || is_closed()) return;
    // encodeName gives the file system's 8-bit encoding of the name, so the path bytes match the
    // file that was picked.
    const std::filesystem::path path = QFile::encodeName(*chosen).toStdString();
    DecoyRead got = read_decoy_file(path, MAX_SLOT_CONTENT);
    switch (got.status) {
        case DecoyRead::Status::Read:
            // Only a full read replaces the decoy; the label then shows the file's base name
            // followed by its size, formatted by _fmt_size, in parentheses.
            decoy_data_ = std::move(got.data);
            decoy_label_->setText(QStringLiteral("%1  (%2)")
                                      .arg(QFileInfo(*chosen).fileName(),
                                           qstr(_fmt_size(static_cast<double>(got.size)))));
            break;
        // A path that is not a regular file is ignored without a message, and any earlier decoy
        // and its label stay as they were.
        case DecoyRead::Status::NotRegular:
            break;
        // The error names both the file's size and the cap; the previously chosen decoy, or the
        // empty one, is kept.
        case DecoyRead::Status::TooLarge:
            err_->setText(
                QStringLiteral("Decoy file is too large (%1): a decoy can hold at most %2.")
                    .arg(qstr(_fmt_size(static_cast<double>(got.size))),
                         qstr(_fmt_size(static_cast<double>(MAX_SLOT_CONTENT)))));
            break;
        // A read failure shows the reader's own error text and also leaves the earlier decoy in
        // place.
        case DecoyRead::Status::Failed:
            err_->setText(QStringLiteral("Cannot read decoy file: ") + qstr(got.error));
            break;
    }
}

void DuressDialog::_submit() {
    // Nothing is submitted while the box is off, even though the hidden entries may still hold
    // text.
    if (is_closed() || !check_ || !check_->isChecked()) return;
    // Uses a minimum length of 4, with one message each for an empty entry, a mismatch and a
    // too-short password; a non-empty result goes to the error line and the dialog stays open.
    const QString problem =
        check_pair(*pw_.entry, confirm_row_.entry, 4,
                   {QStringLiteral("Duress password cannot be empty."),
                    QStringLiteral("Passwords do not match."),
                    QStringLiteral("Duress password must be at least 4 characters.")});
    if (!problem.isEmpty()) {
        err_->setText(problem);
        return;
    }
    // The decoy pointer is copied, so the answer and the dialog share one buffer, which is still
    // the empty one when no file was read.
    finish(DuressChoice{pw_.entry->take_secret(), decoy_data_});
}

}  // namespace kaldren
