// The drive selector, binding, the guards on the bound drive, and the status dot.
#include <QComboBox>
#include <QFileInfo>

#include <exception>

#include "core/audit_log.h"
#include "gui/main/kaldren_app.h"
#include "gui/main/main_logic.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/canvas.h"
#include "gui/theme/file_choosers.h"
#include "usb/bindings.h"
#include "usb/drives.h"

namespace kaldren {

// Falls back to the placeholder when nothing is selected (index -1). Callers such as set_usb then
// get the "no drives" text, not an empty string, and can reject it with is_placeholder_selection.
QString KALDRENApp::usb_var() const {
    if (!usb_combo) return {};
    return usb_combo->currentIndex() < 0 ? usb_combo->placeholderText() : usb_combo->currentText();
}

void KALDRENApp::set_usb_var(const QString& text) {
    if (!usb_combo) return;
    const int i = usb_combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text that is not in the list gives -1, which clears the selection, so usb_var() then
    // reports the placeholder.
    usb_combo->setCurrentIndex(i);
}

void KALDRENApp::refresh_usb_list() {
    if (!usb_combo) return;
    std::vector<std::string> drives;
    try {
        drives = list_usb_drives();
    } catch (...) {
        // Listing never fails by contract; treat a surprise as "none found".
    }
    // Clearing also drops any directory added by _browse_usb, so after a refresh the list holds
    // only what list_usb_drives returned.
    usb_combo->clear();
    for (const std::string& d : drives) usb_combo->addItem(QString::fromStdString(d));
    if (!drives.empty()) {
        usb_combo->setCurrentIndex(0);
        _log(QStringLiteral("Found %1 removable drive(s).").arg(drives.size()), LogLevel::Dim);
    } else {
        usb_combo->setCurrentIndex(-1);  // shows the placeholder
        _log(QStringLiteral("No removable drives detected."), LogLevel::Warning);
    }
}

void KALDRENApp::_browse_usb() {
    if (!root) return;
    const std::optional<QString> path = choose_directory(
        root, QStringLiteral("Select USB drive or directory to use as hardware key"));
    // A cancelled chooser, or a path that is not a directory, leaves the selector as it was.
    if (!path || !QFileInfo(*path).isDir() || !usb_combo) return;
    // The path is added only once, so browsing to the same directory twice gives a single entry.
    if (usb_combo->findText(*path, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        usb_combo->addItem(*path);
    set_usb_var(*path);
    _log(QStringLiteral("Manual path selected: ") + *path, LogLevel::Info);
}

void KALDRENApp::set_usb() {
    if (!root) return;
    const QString selected = usb_var();
    if (is_placeholder_selection(selected)) {
        show_alert(root, AlertKind::Warning, QStringLiteral("No Drive Selected"),
                   QStringLiteral("Select a valid USB drive from the list first."));
        return;
    }
    const std::string path = selected.toStdString();
    std::optional<std::string> id;
    try {
        // Yields the stored identifier, or nothing when the drive's identifier can't be read; a
        // failure to write arrives as an exception instead.
        id = save_usb_config(path);
    } catch (const std::exception& e) {
        // The bindings file could not be written: say so instead of letting
        // the error escape the button's handler.
        const QString why = QString::fromUtf8(e.what());
        _log(QStringLiteral("Failed to save USB binding: ") + why, LogLevel::Error);
        show_alert(root, AlertKind::Error, QStringLiteral("USB Error"), why);
        return;
    }
    if (id) {
        const QString shorter = short_usb_id(*id);
        _log(QStringLiteral("USB binding saved: ID ") + shorter, LogLevel::Success);
        _toast(QString::fromUtf8("USB drive configured  \u00b7  ") + shorter, AlertKind::Success);
        // The audit record gets the full identifier, while the console and the toast show only the
        // 12-character prefix.
        audit_log("USB_BIND", path, "OK", *id);
    } else {
        _log(QStringLiteral("Failed to retrieve device identifier."), LogLevel::Error);
        show_alert(root, AlertKind::Error, QStringLiteral("USB Error"),
                   QStringLiteral("Could not read device identifier for the selected drive."));
    }
}

// Runs two checks in order: a stored binding (load_usb_id) must exist, then the bound drive must
// be found connected (find_authorized_usb). Each failure, including an exception from either
// lookup, shows its own alert and returns nothing.
std::optional<std::string> KALDRENApp::require_present_drive(bool log_absence, bool want_path) {
    if (!root) return std::nullopt;  // the window is gone: nothing to guard, no alert to show
    std::optional<std::string> id;
    try {
        id = load_usb_id();
    } catch (...) {
    }
    if (!id) {
        show_alert(root, AlertKind::Error, QStringLiteral("No USB Binding"),
                   QStringLiteral("No USB binding configured.\n\nSet a secure USB drive first."));
        return std::nullopt;
    }
    std::optional<std::string> path;
    try {
        path = find_authorized_usb();
    } catch (...) {
    }
    if (!path) {
        if (log_absence)
            _log(QString::fromUtf8("Authorised USB not detected \u2014 aborted."), LogLevel::Error);
        show_alert(
            root, AlertKind::Error, QStringLiteral("USB Not Found"),
            QStringLiteral(
                "Authorised USB drive not detected.\n\nConnect the correct drive and try again."));
        return std::nullopt;
    }
    // With want_path set, returns the mount path found by the search; otherwise returns the
    // binding's identifier.
    return want_path ? path : id;
}

// Returns the identifier and also writes a console line when the drive is absent.
std::optional<std::string> KALDRENApp::_require_usb() {
    return require_present_drive(true, false);
}

// Returns the mount path; when the drive is absent, only the alert is shown.
std::optional<std::string> KALDRENApp::_require_usb_path() {
    return require_present_drive(false, true);
}

// Runs every two seconds from the constructor's timer. With no binding the state is Unbound; with
// a binding and its drive found it is Present; otherwise it is Absent. An exception from either
// lookup also counts as Absent.
void KALDRENApp::_poll_usb_dot() {
    DotState state = DotState::Unbound;
    try {
        if (load_usb_id()) state = find_authorized_usb() ? DotState::Present : DotState::Absent;
    } catch (...) {
        state = DotState::Absent;
    }
    if (!_dot_cv) return;
    // The present shade is sampled from _pulse_t at poll time, so it changes in two-second steps,
    // not with every pulse tick.
    _dot_cv->set_fill(_dot_oval, QColor(dot_colour(state, _pulse_t)));
    set_dot_state_text(dot_state_text(state));
}

void KALDRENApp::set_dot_state_text(const QString& state) {
    // Returns early when the state is unchanged, so the description and tooltip are rewritten only
    // when the state changes, not on every poll.
    if (!_dot_cv || _dot_cv->accessibleDescription() == state) return;
    _dot_cv->setAccessibleDescription(state);
    _dot_cv->setToolTip(state);
}

}  // namespace kaldren
