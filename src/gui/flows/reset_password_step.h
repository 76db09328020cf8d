#pragma once
// The step of an encryption with an attempt limit that gives the drive its
// reset password: when the bound drive has none yet, the user is asked for
// one and it is stored on the drive. Interface thread.
#include <optional>
#include <string>

namespace kaldren {

class AppServices;

enum class ResetStep {
    NotAsked,  // the drive's path is unknown, or it has a reset password already
    Saved,     // stored; "Reset password saved to USB." is on the console
    Skipped,   // the user skipped it
    Failed,    // it could not be stored: an error line and an alert said why;
               // the caller stops before encrypting anything
};

// `warn_on_skip` writes "No reset password set — counters cannot be reset
// later." when the user skips (the buttons' flow does, a drop does not).
ResetStep offer_reset_password(AppServices& app, const std::optional<std::string>& mount_path,
                               bool warn_on_skip);

}  // namespace kaldren
