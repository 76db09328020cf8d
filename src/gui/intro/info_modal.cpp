/*
 * Builds the about window as one section of stacked rows: name and version, a separator, the
 * description, the authors, a source-page link, a site link, and a bottom row with the cipher line
 * and CLOSE. Each row is a widget with its own horizontal layout from row_widget, added to the
 * section's column with fixed spacing between rows. The two links are buttons made by link, which
 * shows a shortened address but opens the full URL.
 */
#include "gui/intro/info_modal.h"

#include <QLabel>
#include <QPushButton>

#include "core/constants.h"
#include "gui/intro/intro_texts.h"
#include "gui/intro/url_opener.h"
#include "gui/intro/web_addresses.h"
#include "gui/main/credits.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {

// Hands the row's layout back through the reference, so _build reuses one variable for every row;
// each row must be filled before the next call overwrites it.
QWidget* row_widget(QWidget* parent, QHBoxLayout*& layout) {
    auto* w = new QWidget(parent);
    layout = tight_hbox(w);
    return w;
}

}  // namespace

InfoModal::InfoModal(QWidget* parent)
    : KalModal<bool>(parent, QStringLiteral("About"), C.accent, 500, 360) {
    dlg->setObjectName(QStringLiteral("InfoModal"));
}

QPushButton* InfoModal::link(QWidget* parent_widget, const QString& url,
                             const QString& object_name) {
    // The button shows the address as display_address renders it, while the accessible description
    // and the click both use the full url.
    const QString shown = display_address(url);
    auto* b = new QPushButton(shown, parent_widget);
    b->setObjectName(object_name);
    style_flat_button(b, {C.bg, C.accent, C.bg, C.text_bright, C.bg, C.text_bright, 0, 0},
                      KFont{9, false, true});
    set_accessible(b, shown, QStringLiteral("Opens %1 in the web browser").arg(url));
    // url is captured by value, so the handler keeps its own copy after this call returns.
    QObject::connect(b, &QPushButton::clicked, [url] { open_url(QUrl(url)); });
    return b;
}

void InfoModal::_build() {
    QFrame* sec = _section(28, 20);
    QBoxLayout* col = box(sec);
    QHBoxLayout* hl = nullptr;

    // Name and version.
    QWidget* head = row_widget(sec, hl);
    // The name is built from data() and size() together, so it does not depend on a terminating
    // zero.
    QLabel* name = _lbl(head, QString::fromLatin1(APP_NAME.data(), APP_NAME.size()), C.accent,
                        courier(30, true));
    name->setObjectName(QStringLiteral("about_name"));
    hl->addWidget(name, 0, Qt::AlignBottom);
    QLabel* version = _lbl(
        head, QStringLiteral("  v") + QString::fromLatin1(APP_VERSION.data(), APP_VERSION.size()),
        C.text_mid, courier(14));
    version->setObjectName(QStringLiteral("about_version"));
    // Both labels sit at the row's bottom edge; the version's 10 px top and bottom margins lift
    // its smaller text off that edge beside the larger name.
    version->setContentsMargins(0, 10, 0, 10);
    hl->addWidget(version, 0, Qt::AlignBottom);
    hl->addStretch(1);
    col->addWidget(head);
    col->addSpacing(4);

    _hsep(sec, C.border_hi);
    col->addSpacing(10);

    QLabel* about =
        _lbl(sec, about_description(), C.text_mid, std::nullopt, QStringLiteral("w"), 440);
    about->setObjectName(QStringLiteral("about_description"));
    col->addWidget(about);
    col->addSpacing(14);

    // Authors.
    QWidget* credits = row_widget(sec, hl);
    hl->addWidget(_lbl(credits, QStringLiteral("Authors "), C.text_dim));
    QLabel* first = _lbl(credits, QString::fromLatin1(AUTHOR_1_SHORT), C.accent, courier(9, true));
    first->setObjectName(QStringLiteral("about_author_1"));
    hl->addWidget(first);
    hl->addWidget(_lbl(credits, QStringLiteral("  &  "), C.text_dim));
    QLabel* second =
        _lbl(credits, QString::fromLatin1(AUTHOR_2_SHORT), C.accent_red, courier(9, true));
    second->setObjectName(QStringLiteral("about_author_2"));
    hl->addWidget(second);
    hl->addStretch(1);
    col->addWidget(credits);
    col->addSpacing(10);

    // Source page and site.
    QWidget* source = row_widget(sec, hl);
    hl->addWidget(_lbl(source, QStringLiteral("Source "), C.text_dim));
    hl->addWidget(link(source, project_url(), QStringLiteral("about_source_link")));
    hl->addStretch(1);
    col->addWidget(source);
    col->addSpacing(4);

    QWidget* site = row_widget(sec, hl);
    // The label is padded to the same seven characters as "Source ", so the two links start at the
    // same column when the label font is fixed-width.
    hl->addWidget(_lbl(site, QStringLiteral("Site   "), C.text_dim));
    hl->addWidget(link(site, project_site_url(), QStringLiteral("about_site_link")));
    hl->addStretch(1);
    col->addWidget(site);
    col->addSpacing(18);

    // The ciphers at the left, CLOSE at the right.
    QWidget* bottom = row_widget(sec, hl);
    QLabel* ciphers = _lbl(bottom, about_cipher_line(), C.text_dim, courier(8));
    ciphers->setObjectName(QStringLiteral("about_ciphers"));
    ciphers->setContentsMargins(0, 10, 0, 10);
    hl->addWidget(ciphers, 0, Qt::AlignBottom);
    // The stretch pushes CLOSE to the row's right end, away from the cipher line.
    hl->addStretch(1);
    hl->addWidget(_btn(
        bottom, QStringLiteral("  CLOSE  "), [this] { _close(); }, C.accent));
    col->addWidget(bottom);
}

}  // namespace kaldren
