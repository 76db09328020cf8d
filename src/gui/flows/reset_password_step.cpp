/*
 * Asks for a reset password and stores it on the bound drive before an attempt-limited encryption,
 * reporting the outcome as a ResetStep that tells the caller whether to go on or stop.
 */
#include "gui/flows/reset_password_step.h"

#include <exception>

#include "access/reset_password.h"
#include "gui/dialogs/reset_password_create_dialog.h"
#include "gui/flows/flow_paths.h"
#include "gui/main/services.h"
#include "gui/theme/alert_modal.h"

namespace kaldren {

ResetStep offer_reset_password(AppServices& app, const std::optional<std::string>& mount_path,
                               bool warn_on_skip) {
    // An unknown drive path, or a drive that already has a reset password, returns before any
    // dialog is shown.
    if (!mount_path || has_reset_password(*mount_path)) return ResetStep::NotAsked;
    std::optional<SecretString> reset = ResetPasswordCreateDialog(app.parent_widget()).show();
    if (!reset) {
        // Whether or not the warning is written, the result is Skipped.
        if (warn_on_skip)
            app._log(QStringLiteral("No reset password set \u2014 counters cannot be reset later."),
                     LogLevel::Warning);
        return ResetStep::Skipped;
    }
    try {
        create_reset_password(*mount_path, reset->view());
    } catch (const std::exception& e) {
        // A write-protected or full drive: encrypting now would make files
        // whose counters can never be reset, so nothing is encrypted.
        const QString why = shown_message(e.what());
        app._log(QStringLiteral("Reset password not saved: ") + why, LogLevel::Error);
        show_alert(app.parent_widget(), AlertKind::Error,
                   QStringLiteral("Reset Password Not Saved"),
                   QStringLiteral("The reset password could not be stored on the USB drive:\n") +
                       why + QStringLiteral("\n\nNothing was encrypted."));
        return ResetStep::Failed;
    }
    // Reached only when storing the password threw nothing.
    app._log(QStringLiteral("Reset password saved to USB."), LogLevel::Success);
    return ResetStep::Saved;
}

}  // namespace kaldren
