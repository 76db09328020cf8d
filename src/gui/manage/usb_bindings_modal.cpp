/*
 * Implements the bindings list. _build reads the bound identifiers and the identifiers of
 * currently connected drives, then makes one row per binding, marked connected when its identifier
 * is in connected_. A row's ✕ calls _remove, which deletes the binding and, on success, closes the
 * window with true.
 */
#include "gui/manage/usb_bindings_modal.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <exception>

#include "gui/manage/styled_text.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"
#include "usb/bindings.h"
#include "usb/drives.h"

namespace kaldren {

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

UsbBindingsModal::UsbBindingsModal(QWidget* parent)
    : KalModal<bool>(parent, QStringLiteral("USB Key Bindings"), C.accent, 560, 380) {
    dlg->setObjectName(QStringLiteral("UsbBindingsModal"));
}

void UsbBindingsModal::_build() {
    bound_ = _load_all_usb_ids();
    // Cleared so a build starts from the drives attached now; a drive with no readable identifier
    // adds nothing.
    connected_.clear();
    for (const std::string& drive : list_usb_drives())
        if (std::optional<std::string> id = get_usb_identifier(drive)) connected_.insert(*id);

    QFrame* sec = _section();
    QBoxLayout* col = box(sec);

    // The list; it scrolls when there are more bindings than fit.
    auto* scroll = new QScrollArea(sec);
    scroll->setObjectName(QStringLiteral("bindings_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable so the list takes the viewport's width; only vertical scrolling is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    style_scroll_bar(scroll->verticalScrollBar(), 8, C.accent);
    auto* list = new QFrame(scroll);
    list->setObjectName(QStringLiteral("bindings_list"));
    set_colors(list, C.surface);
    auto* ll = tight_vbox(list);
    ll->setContentsMargins(8, 8, 8, 8);
    ll->setSpacing(4);
    if (bound_.empty()) {
        QLabel* none = make_label(list, QStringLiteral("  No USB keys registered yet."), C.text_mid,
                                  courier(9), C.surface);
        none->setObjectName(QStringLiteral("bindings_empty"));
        ll->addWidget(none);
    } else {
        // The row index only names the row and its ✕ (binding_row_0, remove_binding_0, …) for
        // lookup by name.
        for (std::size_t i = 0; i < bound_.size(); ++i)
            ll->addWidget(make_row(list, bound_[i], static_cast<int>(i)));
    }
    // The stretch keeps the rows packed at the top when there are few of them.
    ll->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);

    auto* foot = new QWidget(sec);
    auto* fl = tight_hbox(foot);
    fl->setContentsMargins(0, 12, 0, 0);
    fl->addStretch(1);
    fl->addWidget(_btn(foot, QStringLiteral("  CLOSE  "), [this] { _close(); }));
    col->addWidget(foot);
}

QWidget* UsbBindingsModal::make_row(QWidget* parent, const std::string& usb_id, int index) {
    // A row counts as connected only on an exact match of the identifier.
    const bool present = connected_.count(usb_id) > 0;
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("binding_row_%1").arg(index));
    set_colors(row, C.surface2);
    auto* rl = tight_hbox(row);
    rl->setContentsMargins(10, 6, 6, 6);
    rl->setSpacing(10);

    QLabel* dot = make_label(row, QString::fromUtf8("\u25CF"), present ? C.success : C.text_dim,
                             courier(9), C.surface2);
    dot->setObjectName(QStringLiteral("binding_dot"));
    rl->addWidget(dot);
    // The first 24 characters followed by an ellipsis, appended whatever the identifier's length;
    // the same text names the ✕ for accessibility.
    const QString shown = qs(usb_id.substr(0, 24)) + QString::fromUtf8("\u2026");
    QLabel* id = make_label(row, shown, C.text, courier(9), C.surface2);
    id->setObjectName(QStringLiteral("binding_id"));
    rl->addWidget(id);
    QLabel* state =
        make_label(row, present ? QStringLiteral("CONNECTED") : QStringLiteral("offline"),
                   present ? C.success : C.text_dim, courier(8, true), C.surface2);
    state->setObjectName(QStringLiteral("binding_state"));
    rl->addWidget(state);
    rl->addStretch(1);

    auto* remove = new QPushButton(QString::fromUtf8(" \u2715 "), row);
    remove->setObjectName(QStringLiteral("remove_binding_%1").arg(index));
    style_flat_button(remove,
                      {C.surface2, C.accent_red, C.accent_red, C.bg, C.accent_red, C.bg, 6, 2},
                      courier(9, true));
    set_accessible(remove, QStringLiteral("Remove binding ") + shown);
    // usb_id is captured by value, so each button keeps its own copy of the identifier.
    QObject::connect(remove, &QPushButton::clicked, [this, usb_id] { _remove(usb_id); });
    rl->addWidget(remove);
    return row;
}

void UsbBindingsModal::_remove(const std::string& usb_id) {
    bool removed = false;
    try {
        removed = remove_usb_binding(usb_id);
    } catch (const std::exception& e) {
        // The bindings file could not be rewritten; it stays as it was.
        show_alert(dlg, AlertKind::Error, QStringLiteral("Remove Failed"),
                   QString::fromUtf8(e.what()));
        return;
    }
    // A false result ends the call with no alert, and the window stays open.
    if (!removed) return;
    // The message shows only the first 16 characters; _close(true) then makes show() return true.
    show_alert(dlg, AlertKind::Success, QStringLiteral("Removed"),
               QStringLiteral("USB key %1\u2026 removed.").arg(qs(usb_id.substr(0, 16))));
    _close(true);
}

}  // namespace kaldren
