/*
 * Runs the three-page setup dialog: a welcome page, a drive page where a folder is picked from the
 * list or by browsing and then bound, and a finish page whose button closes the dialog with true.
 * _build creates every page into one stacked widget and _show_step switches between them. Binding
 * moves on only when save_usb_config returns an identifier; otherwise the drive page's error label
 * says why and the page stays. A browsed folder is held as the combo box's placeholder text with
 * no item selected, which drive_value reads back.
 */
#include "gui/intro/first_run_wizard.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <exception>
#include <optional>
#include <string>

#include "core/paths.h"
#include "gui/intro/intro_texts.h"
#include "gui/theme/file_choosers.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"
#include "usb/bindings.h"

namespace kaldren {

// The drive list is kept until _build_step1 fills the combo box with it.
FirstRunWizard::FirstRunWizard(QWidget* parent, QStringList drives)
    : KalModal<bool>(parent, QStringLiteral("Setup Wizard"), C.accent, 520, 380),
      _drives(std::move(drives)) {
    dlg->setObjectName(QStringLiteral("FirstRunWizard"));
}

void FirstRunWizard::_build() {
    _stack = new QStackedWidget(_inner);
    _stack->setObjectName(QStringLiteral("wizard_pages"));
    set_colors(_stack, C.bg);
    box(_inner)->addWidget(_stack, 1);
    // This order fixes the step numbers the buttons and _show_step use: welcome 0, drive 1, finish
    // 2.
    _pages = {_build_step0(), _build_step1(), _build_step2()};
    for (QFrame* p : _pages) _stack->addWidget(p);
    _show_step(0);
}

// Creates an empty page whose column ends in a stretch and a footer row, and hands the footer's
// layout back through the reference.
QFrame* FirstRunWizard::page(QBoxLayout*& footer) {
    auto* p = new QFrame(_stack);
    set_colors(p, C.bg);
    auto* col = tight_vbox(p);
    col->setContentsMargins(28, 20, 28, 20);
    auto* foot = new QWidget(p);
    footer = tight_hbox(foot);
    // Content is added above the stretch; the footer sits at the bottom.
    col->addStretch(1);
    col->addWidget(foot);
    return p;
}

namespace {

// Inserts a widget into a page above its stretch and footer.
void add(QFrame* page, QWidget* w, int space_below) {
    auto* col = static_cast<QBoxLayout*>(page->layout());
    // The last two entries are the stretch and the footer, so count() - 2 lands just above them:
    // on a fresh page (count 2) the first widget goes in at 0, and each later one goes below the
    // ones before.
    const int at = col->count() - 2;
    col->insertWidget(at, w);
    // The spacing follows its widget and stays above the stretch.
    if (space_below > 0) col->insertSpacing(at + 1, space_below);
}

}  // namespace

QFrame* FirstRunWizard::_build_step0() {
    QBoxLayout* footer = nullptr;
    QFrame* p = page(footer);
    add(p, _lbl(p, wizard_welcome_heading(), C.accent, courier(13, true)), 10);
    add(p, _lbl(p, wizard_welcome_body(), C.text_mid, std::nullopt, QStringLiteral("w"), 460), 20);
    footer->addStretch(1);
    footer->addWidget(_btn(
        p, QString::fromUtf8("START SETUP \u2192"), [this] { _show_step(1); }, C.accent));
    return p;
}

QFrame* FirstRunWizard::_build_step1() {
    QBoxLayout* footer = nullptr;
    QFrame* p = page(footer);
    add(p, _lbl(p, wizard_bind_heading(), C.accent, courier(10, true)), 8);
    add(p, _lbl(p, wizard_bind_body(), C.text_mid, std::nullopt, QStringLiteral("w"), 460), 14);

    _combo = new QComboBox(p);
    _combo->setObjectName(QStringLiteral("wizard_drive"));
    set_accessible(_combo, QStringLiteral("USB drive"));
    _combo->setFont(FONT_MONO);
    _combo->setEditable(false);
    _combo->addItems(_drives);
    // A browsed folder is shown as the placeholder of an unselected list, in
    // the colour of a chosen value.
    QPalette pal = _combo->palette();
    pal.setColor(QPalette::PlaceholderText, qcolor(C.text));
    _combo->setPalette(pal);
    // With no drives the list starts unselected at index -1, so drive_value reads the placeholder,
    // which only a browsed folder sets.
    _combo->setCurrentIndex(_drives.isEmpty() ? -1 : 0);
    add(p, _combo, 6);

    auto* browse = new QPushButton(QString::fromUtf8("BROWSE \u2014 select manually"), p);
    browse->setObjectName(QStringLiteral("btn_browse_select_manually"));
    set_accessible(browse, QStringLiteral("Browse: select a drive folder manually"));
    style_flat_button(
        browse,
        {C.surface2, C.accent_dim, C.surface2, C.accent_dim, C.surface2, C.accent_dim, 8, 4},
        courier(8, true));
    QObject::connect(browse, &QPushButton::clicked, [this] { _wiz_browse(); });
    auto* brow = new QWidget(p);
    auto* bl = tight_hbox(brow);
    bl->addWidget(browse);
    bl->addStretch(1);
    add(p, brow, 16);

    _err = _lbl(p, QString(), C.error, std::nullopt, QStringLiteral("w"), 460);
    _err->setObjectName(QStringLiteral("wizard_error"));
    add(p, _err, 0);

    footer->addWidget(_btn(
        p, QString::fromUtf8("\u2190 BACK"), [this] { _show_step(0); }, C.text_mid, true));
    footer->addStretch(1);
    QPushButton* bind = _btn(
        p, QString::fromUtf8("BIND & CONTINUE \u2192"), [this] { _wiz_bind(); }, C.accent);
    // "&" would mark the next letter as the button's shortcut key.
    bind->setText(QString::fromUtf8("BIND && CONTINUE \u2192"));
    footer->addWidget(bind);
    return p;
}

QFrame* FirstRunWizard::_build_step2() {
    QBoxLayout* footer = nullptr;
    QFrame* p = page(footer);
    add(p, _lbl(p, QString::fromUtf8("\u2713  SETUP COMPLETE"), C.success, courier(13, true)), 10);
    _done_lbl = _lbl(p, QString(), C.text_mid, courier(9), QStringLiteral("w"), 460);
    _done_lbl->setObjectName(QStringLiteral("wizard_done_text"));
    add(p, _done_lbl, 20);
    footer->addStretch(1);
    footer->addWidget(_btn(
        p, QStringLiteral("START USING KALDREN"), [this] { _close(true); }, C.success));
    return p;
}

void FirstRunWizard::_show_step(int n) {
    // Steps out of range, and any call before _build, are ignored.
    if (!_stack || n < 0 || n >= static_cast<int>(_pages.size())) return;
    QWidget* focus = QApplication::focusWidget();
    // Checked before the switch, against the page being left.
    const bool focus_on_page = focus && _pages[_step]->isAncestorOf(focus);
    _stack->setCurrentIndex(n);
    _step = n;
    // A keyboard user who pressed a page's button goes on from the next
    // page's first control instead of losing the focus with the old page.
    if (!focus_on_page) return;
    QWidget* page_n = _pages[n];
    // Walks the focus chain from the new page and stops at the first widget inside it that takes
    // Tab focus and is visible on that page; when none is found the focus is left alone.
    for (QWidget* w = page_n->nextInFocusChain(); w && page_n->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page_n)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QString FirstRunWizard::drive_value() const {
    if (!_combo) return {};
    // Index -1 means no list item is chosen, so the browsed folder held as the placeholder is the
    // value.
    return _combo->currentIndex() < 0 ? _combo->placeholderText() : _combo->currentText();
}

void FirstRunWizard::set_drive_value(const QString& path) {
    if (!_combo) return;
    _combo->setPlaceholderText(path);
    _combo->setCurrentIndex(-1);
}

QString FirstRunWizard::error_text() const {
    return _err ? _err->text() : QString();
}

QString FirstRunWizard::done_text() const {
    return _done_lbl ? _done_lbl->text() : QString();
}

void FirstRunWizard::_wiz_browse() {
    if (is_closed()) return;
    const std::optional<QString> path =
        choose_directory(dlg, QStringLiteral("Select USB drive directory"));
    // A cancelled chooser, or a path that is not an existing directory, leaves the current value
    // as it is.
    if (path && QFileInfo(*path).isDir()) set_drive_value(*path);
}

void FirstRunWizard::_wiz_bind() {
    if (is_closed()) return;
    const QString path = drive_value();
    // An empty value and a path that is not an existing directory get the same error text.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        _err->setText(wizard_invalid_drive_text());
        return;
    }
    std::optional<std::string> id;
    try {
        id = save_usb_config(path.toStdString());
    } catch (const std::exception& e) {
        // The bindings file could not be written: the system's own words.
        _err->setText(QString::fromUtf8(e.what()));
        return;
    }
    // No identifier came back, so the page stays with its own error text.
    if (!id) {
        _err->setText(wizard_no_identifier_text());
        return;
    }
    // The finish text is set before switching, so the finish page never shows empty.
    _done_lbl->setText(wizard_done_text(path, *id, detail::IS_PORTABLE));
    _show_step(2);
}

}  // namespace kaldren
