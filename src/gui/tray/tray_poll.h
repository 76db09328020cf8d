#pragma once
// What the tray watches, without a screen: whether a bound drive is plugged
// in, the changes worth announcing, the texts of the notifications, and the
// polling loop that runs off the interface thread.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace kaldren {

// The drive state the tray shows.
struct DriveCheck {
    bool bound = false;    // an identifier is bound
    bool present = false;  // a bound drive is mounted
    bool ok() const { return bound && present; }
};
// Reads the bindings and the mounted drives (engine calls; any thread).
DriveCheck check_bound_drive();

enum class TrayNotice { None, Detected, Removed };
struct TrayChange {
    bool ok;            // the icon's new state
    TrayNotice notice;  // what to announce with it
};

// The state last announced (false at first, like the icon's colour) and the
// rule for changes: a bound drive coming or going is announced; the last
// binding removed while its drive is plugged in only turns the icon red.
class TrayWatch {
  public:
    // The change to show for the state just read, or no value.
    std::optional<TrayChange> update(const DriveCheck& now);
    bool last_ok() const { return last_ok_; }

  private:
    bool last_ok_ = false;
};

// Title and message of a change's notification (empty for None).
QString notice_title(TrayNotice notice);
QString notice_message(TrayNotice notice);
// "USB Status": the message of the status notification; its title tells
// the state.
QString status_message();
QString status_title(const DriveCheck& check);

// Lets a polling thread sleep between polls and be woken to end. Any thread.
class PollStop {
  public:
    // Sleeps for `interval` or until stop(); false once stopped.
    bool wait(std::chrono::milliseconds interval);
    void stop();
    bool stopped() const;

  private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

// The polling loop: waits (`wait` returns false to end the loop), reads the
// state with `probe`, and hands each change to `report`, until `wait` says
// to stop. A probe or report that fails costs that one poll only.
void run_tray_poll(const std::function<bool()>& wait, const std::function<DriveCheck()>& probe,
                   const std::function<void(const TrayChange&)>& report);

}  // namespace kaldren
