/*
 * Builds the message window for one of four kinds. meta_for picks the kind's symbol and colour
 * from _META. The constructor hands that colour and a 520 × 280 size to the modal base. _build
 * lays out the symbol and title in one row, then the message, then a right-aligned OK button that
 * closes with true. describe adds the kind text and message to the base description. show_alert
 * makes one window on the stack and returns what its show() returns.
 */
#include "gui/theme/alert_modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

const AlertModal::Meta AlertModal::_META[4] = {
    {AlertKind::Info, "\u2B21", C.accent},
    {AlertKind::Success, "\u2713", C.success},
    {AlertKind::Warning, "\u26A0", C.warning},
    {AlertKind::Error, "\u2715", C.error},
};

const AlertModal::Meta& AlertModal::meta_for(AlertKind kind) {
    for (const Meta& m : _META)
        if (kind == m.kind) return m;
    // A kind missing from the table falls back to the first entry, so it gets the info symbol and
    // colour.
    return _META[0];
}

AlertModal::AlertModal(QWidget* parent, AlertKind kind, const QString& title,
                       const QString& message)
    : KalModal<bool>(parent, title, meta_for(kind).color, 520, 280),
      _kind(kind),
      _atitle(title),
      _msg(message) {
    dlg->setObjectName(QStringLiteral("AlertModal"));
}

ui_script::ModalSeen AlertModal::describe() const {
    ui_script::ModalSeen s = KalModal<bool>::describe();
    s.kind = kind_text(_kind);
    s.message = _msg;
    return s;
}

void AlertModal::_build() {
    const Meta& m = meta_for(_kind);
    QFrame* sec = _section(26, 20);
    QBoxLayout* col = box(sec);

    auto* head = new QWidget(sec);
    auto* hrow = tight_hbox(head);
    // The symbol and the OK button both take the kind's colour from the same Meta entry, so every
    // part of one alert matches.
    QLabel* sym = _lbl(head, QString::fromUtf8(m.symbol), m.color, courier(22, true));
    sym->setObjectName(QStringLiteral("alert_symbol"));
    hrow->addWidget(sym, 0, Qt::AlignBottom);
    hrow->addSpacing(14);
    QLabel* title = _lbl(head, _atitle, C.text_bright, courier(12, true));
    title->setObjectName(QStringLiteral("alert_title"));
    hrow->addWidget(title, 1, Qt::AlignBottom);
    col->addWidget(head);
    col->addSpacing(12);

    QLabel* msg = _lbl(sec, _msg, C.text, std::nullopt, QStringLiteral("w"), 430);
    msg->setObjectName(QStringLiteral("alert_message"));
    col->addWidget(msg);
    col->addSpacing(20);

    auto* brow = new QWidget(sec);
    auto* bl = tight_hbox(brow);
    bl->addStretch(1);
    // OK is the only button, and it closes with true; closing by ✕ leaves the result without a
    // value.
    bl->addWidget(_btn(
        brow, QStringLiteral("  OK  "), [this] { _close(true); }, m.color));
    col->addWidget(brow);
}

std::optional<bool> show_alert(QWidget* parent, AlertKind kind, const QString& title,
                               const QString& message) {
    // The window lives on this stack frame and is destroyed as soon as show() returns.
    AlertModal a(parent, kind, title, message);
    return a.show();
}

}  // namespace kaldren
