/*
 * Builds the integrity-result window: an icon and a title that depend on `ok`, the verifier's
 * message, and one OK button that closes the window. The accent colour, success or error, is
 * chosen in the constructor and used by the icon.
 */
#include "gui/dialogs/verify_result_modal.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

VerifyResultModal::VerifyResultModal(QWidget* parent, bool ok, const QString& message)
    : KalModal<bool>(parent, QStringLiteral("Verify Integrity"), ok ? C.success : C.error, 500,
                     240),
      ok_(ok),
      message_(message) {
    dlg->setObjectName(QStringLiteral("VerifyResultModal"));
}

void VerifyResultModal::_build() {
    QFrame* sec = _section(26, 22);
    QBoxLayout* col = box(sec);

    auto* head = new QWidget(sec);
    auto* hrow = tight_hbox(head);
    QLabel* icon = _lbl(head, ok_ ? QStringLiteral("\u2713") : QStringLiteral("\u2715"), _color,
                        courier(22, true));
    icon->setObjectName(QStringLiteral("verify_icon"));
    // Bottom alignment keeps the larger icon and the title sitting on a common line.
    hrow->addWidget(icon, 0, Qt::AlignBottom);
    hrow->addSpacing(14);
    QLabel* title = _lbl(
        head, ok_ ? QStringLiteral("File Integrity OK") : QStringLiteral("Integrity Check Failed"),
        C.text_bright, courier(12, true));
    title->setObjectName(QStringLiteral("verify_title"));
    hrow->addWidget(title, 1, Qt::AlignBottom);
    col->addWidget(head);
    col->addSpacing(12);

    QLabel* msg = _lbl(sec, message_, C.text_mid, std::nullopt, QStringLiteral("w"), 450);
    msg->setObjectName(QStringLiteral("verify_message"));
    col->addWidget(msg);

    auto* bottom = new QWidget(sec);
    auto* bl = tight_hbox(bottom);
    bl->addStretch(1);
    // OK closes the window without giving a value.
    bl->addWidget(_btn(bottom, QStringLiteral("  OK  "), [this] { _close(); }));
    // The stretch pushes the button row to the bottom of the section.
    col->addStretch(1);
    col->addWidget(bottom);
}

}  // namespace kaldren
