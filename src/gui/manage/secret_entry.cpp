/*
 * Builds the password strip and a plain entry that share one look. look() styles a QLineEdit
 * through both a style sheet and its palette. make_text_entry applies that look and the accessible
 * name. SecretEntry wraps such an entry in Password echo mode, forwards Return as submitted(), and
 * adds the optional eye. toggle() flips the echo mode and, when there is an eye, recolours it and
 * renames it to Show or Hide.
 */
#include "gui/manage/secret_entry.h"

#include <QLineEdit>
#include <QPushButton>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {

void look(QLineEdit* e, const char* colour, int font_size) {
    // The mask character is "•"; the cursor takes the window's colour.
    e->setStyleSheet(
        QStringLiteral("QLineEdit{background:%1;color:%2;border:none;padding:8px;"
                       "selection-background-color:%3;lineedit-password-character:8226;}")
            .arg(QLatin1String(C.surface2), QLatin1String(C.text_bright),
                 QLatin1String(C.surface3)));
    // The palette repeats the style sheet's text and background colours.
    QPalette pal = e->palette();
    pal.setColor(QPalette::Text, qcolor(C.text_bright));
    pal.setColor(QPalette::Base, qcolor(C.surface2));
    e->setPalette(pal);
    e->setFont(courier(font_size));
    (void)colour;
}

}  // namespace

QLineEdit* make_text_entry(QWidget* parent, const QString& accessible_name, const char* colour,
                           int font_size) {
    auto* e = new QLineEdit(parent);
    look(e, colour, font_size);
    set_accessible(e, accessible_name);
    return e;
}

SecretEntry::SecretEntry(QWidget* parent, const QString& accessible_name, const char* colour,
                         int font_size, bool eye)
    : QFrame(parent), colour_(colour) {
    set_colors(this, C.surface2);
    auto* row = tight_hbox(this);
    entry_ = make_text_entry(this, accessible_name, colour, font_size);
    entry_->setEchoMode(QLineEdit::Password);
    row->addWidget(entry_, 1);
    // Return in the entry is re-emitted as this strip's submitted().
    QObject::connect(entry_, &QLineEdit::returnPressed, this, &SecretEntry::submitted);
    if (eye) {
        eye_ = new QPushButton(QString::fromUtf8("\u25CE"), this);
        eye_->setObjectName(QStringLiteral("eye"));
        style_flat_button(
            eye_, {C.surface2, C.text_dim, C.surface2, C.text_dim, C.surface2, C.text_dim, 8, 0},
            courier(10));
        // For example, an entry named "Backup password" gives an eye named "Show backup password".
        set_accessible(eye_, QStringLiteral("Show ") + accessible_name.toLower());
        eye_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        QObject::connect(eye_, &QPushButton::clicked, this, [this] { toggle(); });
        row->addWidget(eye_);
    }
}

SecretString SecretEntry::secret() const {
    // Copies the current text; the field keeps it.
    return SecretString(entry_->text().toStdString());
}

bool SecretEntry::empty() const {
    return entry_->text().isEmpty();
}

bool SecretEntry::masked() const {
    return entry_->echoMode() == QLineEdit::Password;
}

void SecretEntry::toggle() {
    // show is true while the text is masked: a masked entry turns Normal, and its eye takes
    // colour_ and is named "Hide …".
    const bool show = masked();
    entry_->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    // Without an eye only the echo mode changes.
    if (!eye_) return;
    const char* c = show ? colour_ : C.text_dim;
    style_flat_button(eye_, {C.surface2, c, C.surface2, c, C.surface2, c, 8, 0}, courier(10));
    // The name comes from the entry's accessible name, set by make_text_entry in the constructor.
    set_accessible(eye_, (show ? QStringLiteral("Hide ") : QStringLiteral("Show ")) +
                             entry_->accessibleName().toLower());
}

}  // namespace kaldren
