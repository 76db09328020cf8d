/*
 * Builds the cipher choice as a row of cells, one per entry of _OPTIONS in table order, with a
 * CANCEL button below. A click on a cell closes the dialog with that option's cipher_id. CANCEL
 * closes it with no value, and the base class hands either to show(). Each cell's texts and
 * colours come only from the table, so a new cipher needs a new Option entry and a larger array
 * bound in the header.
 */
#include "gui/dialogs/algorithm_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/constants.h"
#include "gui/dialogs/dialog_parts.h"
#include "gui/theme/click_panel.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

// Table order is display order, left to right. A tier of "corvane" draws the name in accent_red
// and any other tier in accent; here the tier changes nothing else.
const AlgorithmDialog::Option AlgorithmDialog::_OPTIONS[3] = {
    {CIPHER_AES, "AES-256-GCM",
     "Military-standard.\nHardware-accelerated (AES-NI).\nDefault choice.", "all"},
    {CIPHER_CHACHA20, "ChaCha20-Poly1305",
     "Modern stream cipher.\nFaster on CPUs without AES-NI.\nEqually secure.", "all"},
    {CIPHER_CASCADE, "CASCADE  [paranoid]",
     "AES-256-GCM \u2192 ChaCha20-Poly1305.\nTwo independent keys. Survives\nif one algorithm is "
     "broken.",
     "corvane"},
};

AlgorithmDialog::AlgorithmDialog(QWidget* parent)
    : KalModal<int>(parent, QStringLiteral("Encryption Algorithm"), C.accent, 560, 240) {
    dlg->setObjectName(QStringLiteral("AlgorithmDialog"));
}

void AlgorithmDialog::_build() {
    QFrame* sec = _section(26, 18);
    QBoxLayout* col = box(sec);
    add_heading(*this, sec, QStringLiteral("SELECT ALGORITHM"), C.accent, 6);

    auto* cells = new QWidget(sec);
    auto* row = tight_hbox(cells);
    row->setSpacing(8);
    for (const Option& o : _OPTIONS) {
        const QString name = QString::fromUtf8(o.name);
        const QString description = QString::fromUtf8(o.description);
        // simplified() collapses the double blank of the cascade name for the text given to the
        // panel, while the title label keeps the spacing. In the accessible description below,
        // line breaks become blanks so it reads as one sentence.
        auto* cell = new ClickPanel(cells, name.simplified());
        cell->setObjectName(QStringLiteral("cell_%1").arg(o.cipher_id));
        cell->setAccessibleDescription(
            QString(description).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        set_colors(cell, C.surface2);
        // Equal shares of the row whatever the texts' widths.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* inside = tight_vbox(cell);
        inside->setContentsMargins(12, 10, 12, 10);
        const char* name_colour = qstrcmp(o.tier, "corvane") == 0 ? C.accent_red : C.accent;
        QLabel* title = make_label(cell, name, name_colour, courier(9, true), C.surface2);
        title->setObjectName(QStringLiteral("cell_name"));
        inside->addWidget(title);
        inside->addSpacing(2);
        QLabel* text = make_label(cell, description, C.text_mid, courier(8), C.surface2);
        text->setObjectName(QStringLiteral("cell_description"));
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A third of the row is narrower than the longest lines: they wrap
        // inside the cell instead of being cut off.
        text->setWordWrap(true);
        inside->addWidget(text, 1);
        // Only the panel changes on hover; its labels keep `surface2`.
        QObject::connect(cell, &ClickPanel::hovered, cell,
                         [cell](bool in) { set_colors(cell, in ? C.surface3 : C.surface2); });
        const int id = o.cipher_id;
        // A click anywhere on the cell ends the dialog with this cell's cipher id. The id is
        // copied into each lambda, so every cell keeps its own value.
        QObject::connect(cell, &ClickPanel::clicked, [this, id] { _close(id); });
        row->addWidget(cell, 1);
    }
    col->addWidget(cells);

    auto* bottom = new QWidget(sec);
    auto* bl = tight_hbox(bottom);
    bl->addStretch(1);
    bl->addWidget(_btn(
        bottom, QStringLiteral("  CANCEL  "), [this] { _close(); }, C.text_mid, true));
    // The stretch sits above the bottom row, so extra height goes between the cells and CANCEL,
    // and the button stays at the bottom edge.
    col->addStretch(1);
    col->addWidget(bottom);
}

}  // namespace kaldren
