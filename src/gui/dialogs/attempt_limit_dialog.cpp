/*
 * Builds the attempt limit counter: − and + buttons around a centred number, then CONFIRM and
 * CANCEL. _dec and _inc move value_ by one, kept between 0 and the largest long long, and redraw
 * through show_value. CONFIRM closes with the current value_ and CANCEL with no value.
 */
#include "gui/dialogs/attempt_limit_dialog.h"

#include <QLabel>
#include <QPushButton>

#include <limits>

#include "gui/dialogs/dialog_parts.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

AttemptLimitDialog::AttemptLimitDialog(QWidget* parent)
    : KalModal<long long>(parent, QStringLiteral("Attempt Limit"), C.accent, 360, 222) {
    dlg->setObjectName(QStringLiteral("AttemptLimitDialog"));
}

void AttemptLimitDialog::_build() {
    QFrame* sec = _section(24, 16);
    QBoxLayout* col = box(sec);
    add_heading(*this, sec, QStringLiteral("MAX DECRYPTION ATTEMPTS"), _color, 2);
    col->addWidget(_lbl(sec, QStringLiteral("0 = unlimited"), C.text));
    col->addSpacing(12);

    auto* counter = new QWidget(sec);
    auto* row = tight_hbox(counter);
    row->addStretch(1);
    const ButtonLook look{C.surface2, C.accent, C.accent, C.bg, C.accent, C.bg, 18, 4};
    auto* minus = new QPushButton(QStringLiteral("\u2212"), counter);
    minus->setObjectName(QStringLiteral("btn_minus"));
    set_accessible(minus, QStringLiteral("Fewer attempts"));
    style_flat_button(minus, look, courier(16, true));
    QObject::connect(minus, &QPushButton::clicked, [this] { _dec(); });
    row->addWidget(minus);

    value_label_ = make_label(counter, QString(), C.text_bright, courier(20, true), C.surface3);
    value_label_->setObjectName(QStringLiteral("value"));
    value_label_->setAlignment(Qt::AlignCenter);
    // Five characters wide; a longer number widens it rather than being cut.
    value_label_->setMinimumWidth(value_label_->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                  5);
    value_label_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    row->addWidget(value_label_);

    auto* plus = new QPushButton(QStringLiteral("+"), counter);
    plus->setObjectName(QStringLiteral("btn_plus"));
    set_accessible(plus, QStringLiteral("More attempts"));
    style_flat_button(plus, look, courier(16, true));
    QObject::connect(plus, &QPushButton::clicked, [this] { _inc(); });
    row->addWidget(plus);
    row->addStretch(1);
    col->addWidget(counter);

    add_button_row(
        *this, sec, C.accent, QStringLiteral("CONFIRM"), [this] { _close(value_); },
        QStringLiteral("CANCEL"), [this] { _close(); });
    // show_value runs last, so the label, created empty, shows the starting 0 and gets its spoken
    // name.
    show_value();
}

void AttemptLimitDialog::_dec() {
    // Stops at 0: pressing − at 0 leaves 0, which means unlimited.
    if (value_ > 0) --value_;
    show_value();
}

void AttemptLimitDialog::_inc() {
    // The guard keeps ++ from overflowing the signed value; at the maximum, + does nothing.
    if (value_ < std::numeric_limits<long long>::max()) ++value_;
    show_value();
}

void AttemptLimitDialog::show_value() {
    // _dec and _inc are public and may run before _build has made the label or after the window
    // has closed. In that case only value_ changes and nothing is drawn.
    if (!value_label_ || is_closed()) return;
    value_label_->setText(QString::number(value_));
    // The spoken name spells out that 0 means unlimited, because the label itself shows only the
    // digit.
    value_label_->setAccessibleName(
        value_ == 0 ? QStringLiteral("Max decryption attempts: 0 (unlimited)")
                    : QStringLiteral("Max decryption attempts: %1").arg(value_));
}

}  // namespace kaldren
