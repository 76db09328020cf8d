/*
 * Turns polled drive state into tray updates: check_bound_drive reads it, TrayWatch passes on only
 * changes, the notice and status functions give the texts, and run_tray_poll repeats this until
 * its wait callback, such as one built on PollStop::wait, returns false.
 */
#include "gui/tray/tray_poll.h"

#include <optional>
#include <string>

#include "usb/bindings.h"

namespace kaldren {

DriveCheck check_bound_drive() {
    DriveCheck c;
    c.bound = load_usb_id().has_value();
    // The drive list is read only when something is bound.
    c.present = c.bound && find_authorized_usb().has_value();
    return c;
}

std::optional<TrayChange> TrayWatch::update(const DriveCheck& now) {
    const bool ok = now.ok();
    // The first poll of an unplugged or unbound state yields nothing, since last_ok_ starts false
    // and the icon is already red.
    if (ok == last_ok_) return std::nullopt;
    last_ok_ = ok;
    if (ok) return TrayChange{true, TrayNotice::Detected};
    // Bound but absent means the drive left; unbound means the binding went, which gets no
    // notification.
    return TrayChange{false, now.bound ? TrayNotice::Removed : TrayNotice::None};
}

QString notice_title(TrayNotice notice) {
    switch (notice) {
        case TrayNotice::Detected:
            return QStringLiteral("KALDREN: hardware key connected");
        case TrayNotice::Removed:
            return QStringLiteral("KALDREN: hardware key disconnected");
        case TrayNotice::None:
            break;
    }
    return {};
}

QString notice_message(TrayNotice notice) {
    switch (notice) {
        case TrayNotice::Detected:
            return QStringLiteral("USB drive detected");
        case TrayNotice::Removed:
            return QStringLiteral("USB drive removed");
        case TrayNotice::None:
            break;
    }
    return {};
}

QString status_message() {
    return QStringLiteral("USB Status");
}

QString status_title(const DriveCheck& check) {
    if (!check.bound) return QStringLiteral("No USB binding configured");
    if (check.present) return QString::fromUtf8("USB drive CONNECTED \u2713");
    return QString::fromUtf8("USB drive NOT FOUND \u2014 connect the key drive");
}

bool PollStop::wait(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(m_);
    // The predicate covers a stop() made before the wait began, and spurious wakeups.
    cv_.wait_for(lock, interval, [this] { return stopped_; });
    return !stopped_;
}

void PollStop::stop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool PollStop::stopped() const {
    std::lock_guard<std::mutex> lock(m_);
    return stopped_;
}

void run_tray_poll(const std::function<bool()>& wait, const std::function<DriveCheck()>& probe,
                   const std::function<void(const TrayChange&)>& report) {
    TrayWatch watch;
    while (wait()) {
        try {
            // last_ok_ is updated before report runs, so a report that throws does not make the
            // next poll repeat the change.
            if (const std::optional<TrayChange> change = watch.update(probe())) report(*change);
        } catch (...) {
            // A bindings file being rewritten, a drive vanishing mid-listing:
            // the next poll sees the settled state.
        }
    }
}

}  // namespace kaldren
