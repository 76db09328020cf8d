/*
 * Builds the cooldown window and drives its countdown. _build lays out the symbol, the heading, a
 * one-time information line and the countdown label, then starts _tick. Each _tick reads
 * brute_remaining, rewrites the countdown and rearms itself TICK_MS later until the time is over,
 * when it schedules the one close. The title bar has neither ✕ nor drag and close requests are
 * ignored, so that scheduled close is the only way out.
 */
#include "gui/dialogs/cooldown_modal.h"

#include <QLabel>
#include <QTimer>

#include "access/cooldown.h"
#include "gui/dialogs/cooldown_text.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

CooldownModal::CooldownModal(QWidget* parent)
    : KalModal<bool>(parent, QStringLiteral("Security Cooldown"), C.accent_red, 460, 230) {
    dlg->setObjectName(QStringLiteral("CooldownModal"));
}

void CooldownModal::_build_titlebar(const QString& title) {
    make_titlebar(title, false);  // neither ✕ nor drag
}

void CooldownModal::_build() {
    QFrame* sec = _section(30, 22);
    QBoxLayout* col = box(sec);

    auto* head = new QWidget(sec);
    auto* hrow = tight_hbox(head);
    QLabel* sym = _lbl(head, QString::fromUtf8("\u2298"), C.accent_red, courier(26, true));
    sym->setObjectName(QStringLiteral("cooldown_symbol"));
    set_accessible(sym, QStringLiteral("Cooldown"));
    hrow->addWidget(sym, 0, Qt::AlignVCenter);
    hrow->addSpacing(14);
    auto* words = new QWidget(head);
    auto* wcol = tight_vbox(words);
    QLabel* heading =
        _lbl(words, QStringLiteral("WRONG PASSWORD"), C.text_bright, courier(12, true));
    heading->setObjectName(QStringLiteral("cooldown_heading"));
    wcol->addWidget(heading);
    QLabel* sub =
        _lbl(words, QStringLiteral("Anti-bruteforce cooldown active"), C.text_mid, courier(9));
    sub->setObjectName(QStringLiteral("cooldown_subtitle"));
    wcol->addWidget(sub);
    hrow->addWidget(words, 1, Qt::AlignVCenter);
    col->addWidget(head);
    col->addSpacing(14);

    // Written once: the count as it stands now (read under the cooldown's
    // lock) and the wait one more failure would bring.
    info_ = _lbl(sec, QString::fromStdString(cooldown_info_text(brute_fail_count())), C.text_mid,
                 courier(8));
    info_->setObjectName(QStringLiteral("cooldown_info"));
    col->addWidget(info_);
    col->addSpacing(10);

    countdown_ = _lbl(sec, QString(), C.accent_red, courier(18, true));
    countdown_->setObjectName(QStringLiteral("cooldown_countdown"));
    col->addWidget(countdown_);

    _tick();
}

void CooldownModal::_tick() {
    // finishing_ stops a tick that is still pending from scheduling a second close. The closed and
    // no-window checks stop ticks that fire after the window has gone.
    if (is_closed() || !dlg || finishing_) return;
    const double r = brute_remaining();
    countdown_->setText(QString::fromStdString(cooldown_countdown_text(r)));
    if (r <= COOLDOWN_OVER_AT) {
        finishing_ = true;
        // Both timers take dlg as context, so Qt drops them if the window is destroyed first.
        // Example: r = 0.03 shows "0.0 s — you may proceed", and the window closes 120 ms later.
        QTimer::singleShot(CLOSE_DELAY_MS, Qt::PreciseTimer, dlg, [this] { _close(); });
        return;
    }
    QTimer::singleShot(TICK_MS, dlg, [this] { _tick(); });
}

QString CooldownModal::countdown_text() const {
    return countdown_ ? countdown_->text() : QString();
}

QString CooldownModal::info_text() const {
    return info_ ? info_->text() : QString();
}

}  // namespace kaldren
