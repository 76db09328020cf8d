/*
 * Runs the single-target encrypt, decrypt and verify operations. encrypt_data and decrypt_data ask
 * their questions on the interface thread. _run_encrypt and _run_decrypt then pack an EncryptJob
 * or DecryptJob and pass it to start_behind_progress, which opens a progress window and starts a
 * worker. encrypt_worker and decrypt_worker call the engine and report only through the UiChannel,
 * ending in post_success_end or post_failure, which post the closing of the window in progress_
 * back to the interface thread. verify_data alone runs the engine on the interface thread.
 */
#include "gui/flows/operation_flows.h"

#include <span>
#include <utility>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "access/folder_batch.h"
#include "core/audit_log.h"
#include "core/errors.h"
#include "engine/file_ops.h"
#include "gui/dialogs/algorithm_dialog.h"
#include "gui/dialogs/attempt_limit_dialog.h"
#include "gui/dialogs/cooldown_modal.h"
#include "gui/dialogs/duress_dialog.h"
#include "gui/dialogs/file_type_dialog.h"
#include "gui/dialogs/password_dialog.h"
#include "gui/dialogs/verify_result_modal.h"
#include "gui/flows/flow_paths.h"
#include "gui/flows/operation_texts.h"
#include "gui/flows/reset_password_step.h"
#include "gui/flows/worker_progress.h"
#include "gui/main/services.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/file_choosers.h"

namespace kaldren {

namespace fs = std::filesystem;

namespace {

// Used by the decrypt and verify choosers. The second entry keeps files without the extension
// selectable.
const QList<FileFilter> CONTAINER_FILTERS = {
    {QStringLiteral("KALDREN Encrypted"), QStringLiteral("*.kaldren")},
    {QStringLiteral("All files"), QStringLiteral("*.*")},
};

void log_encryption_cancelled(AppServices& app) {
    app._log(QStringLiteral("Encryption cancelled."), LogLevel::Warning);
}
void log_decryption_cancelled(AppServices& app) {
    app._log(QStringLiteral("Decryption cancelled."), LogLevel::Warning);
}
void log_no_valid_path(AppServices& app) {
    app._log(QStringLiteral("No valid path selected."), LogLevel::Warning);
}

// The engine takes the duress password as a plain string; this copy is
// overwritten when the worker is done with it, however it ends.
class PlainDuressCopy {
  public:
    // Copies only when a duress password exists; otherwise value stays nullopt and is passed to
    // the engine as that.
    explicit PlainDuressCopy(const std::optional<SecretString>& secret) {
        if (secret) value.emplace(secret->view());
    }
    // The object lives on encrypt_worker's stack, so the wipe runs on a normal return, on
    // WindowClosed and on any other exception.
    ~PlainDuressCopy() {
        if (value) wipe(*value);
    }
    // Copying is disabled so that exactly one plain copy exists, and it is the one wiped.
    PlainDuressCopy(const PlainDuressCopy&) = delete;
    PlainDuressCopy& operator=(const PlainDuressCopy&) = delete;
    std::optional<std::string> value;
};

}  // namespace

// True for an AccessBlockedError, or for a SystemError that reports denied permission. Any other
// exception type is false. Batch and single decryption both use it to mark blocked access.
bool is_access_blocked(const std::exception& e) {
    if (dynamic_cast<const AccessBlockedError*>(&e)) return true;
    const auto* sys = dynamic_cast<const SystemError*>(&e);
    return sys && sys->permission_denied();
}

// duress_data is shared and read by the worker as a span; a null pointer gives an empty span.
// cipher_id is replaced by the dialog's choice or the caller's argument.
struct OperationFlows::EncryptJob {
    fs::path path;
    bool folder = false;
    std::string usb_id;
    SecretString password;
    long long max_attempts = 0;
    std::optional<SecretString> duress_password;
    std::shared_ptr<const Bytes> duress_data;
    int cipher_id = CIPHER_AES;
};

// folder is decided when the job is packed, not when the worker starts.
struct OperationFlows::DecryptJob {
    fs::path path;
    bool folder = false;
    std::string usb_id;
    SecretString password;
};

OperationFlows::OperationFlows(AppServices& app) : app_(app) {}
OperationFlows::~OperationFlows() = default;

// ---- encryption --------------------------------------------------------------

void OperationFlows::encrypt_data() {
    // The questions come in a fixed order: password, attempt limit, algorithm, duress, reset step
    // (only with a limit), target kind, then target. A cancelled question logs a warning; a closed
    // window returns silently.
    if (!app_.parent_widget()) return;
    const std::optional<std::string> usb_id = app_._require_usb();
    if (!usb_id) return;
    // Without the drive's path the flow goes on, only without the reset
    // password step (the guard has said why).
    const std::optional<std::string> mount = app_._require_usb_path();

    // Each question goes over the main window as it is now: the window may
    // have been closed while the previous one was open.
    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    std::optional<SecretString> password = PasswordDialog(parent, true, OpMode::Encrypt).show();
    if (!password) return log_encryption_cancelled(app_);

    if (!(parent = app_.parent_widget())) return;
    const std::optional<long long> limit = AttemptLimitDialog(parent).show();
    if (!limit) return log_encryption_cancelled(app_);

    if (!(parent = app_.parent_widget())) return;
    const std::optional<int> cipher = AlgorithmDialog(parent).show();
    if (!cipher) return log_encryption_cancelled(app_);  // 0 is AES, a choice

    if (!(parent = app_.parent_widget())) return;
    std::optional<DuressChoice> duress = DuressDialog(parent).show();
    // Logged as soon as the choice is made, before any target is chosen.
    if (duress)
        app_._log(QStringLiteral("Duress password set \u2014 dual-slot encryption enabled."),
                  LogLevel::Success);

    // A limit of 0 skips the reset step. The step receives mount even when it is nullopt.
    if (*limit > 0) {
        if (!app_.parent_widget()) return;
        if (offer_reset_password(app_, mount, true) == ResetStep::Failed) return;
    }

    if (!(parent = app_.parent_widget())) return;
    const std::optional<TargetKind> kind = FileTypeDialog(parent, OpMode::Encrypt).show();
    if (!kind) return log_encryption_cancelled(app_);

    if (!(parent = app_.parent_widget())) return;
    const std::optional<QString> chosen =
        *kind == TargetKind::File
            ? choose_open_file(parent, QStringLiteral("Select file to encrypt"))
            : choose_directory(parent, QStringLiteral("Select folder to encrypt"));
    // The existence check happens after the chooser returns, so a path that disappeared in between
    // counts as no valid path.
    if (!chosen || !path_exists(to_fs_path(*chosen))) return log_no_valid_path(app_);
    const fs::path target = to_fs_path(*chosen);
    // Only a regular file with the extension is refused. A folder named x.kaldren is encrypted as
    // a folder.
    if (is_regular(target) && has_enc_ext(target)) {
        if ((parent = app_.parent_widget()))
            show_alert(parent, AlertKind::Warning, QStringLiteral("Already Encrypted"),
                       QStringLiteral("This file is already encrypted (.kaldren)."));
        return;
    }

    // Both duress parts stay empty when the dialog returned no choice.
    std::optional<SecretString> duress_password;
    std::shared_ptr<const Bytes> duress_data;
    if (duress) {
        duress_password.emplace(std::move(duress->duress_password));
        duress_data = std::move(duress->duress_data);
    }
    _run_encrypt(*chosen, *usb_id, std::move(password), limit, std::move(duress_password),
                 std::move(duress_data), *cipher);
}

// Also the entry point for drops, which arrive without a password or a limit. Each missing answer
// is asked here, and a cancellation returns without a log line. encrypt_data supplies both
// answers, so these dialogs are skipped.
void OperationFlows::_run_encrypt(const QString& path, const std::string& usb_id,
                                  std::optional<SecretString> password,
                                  std::optional<long long> max_attempts,
                                  std::optional<SecretString> duress_password,
                                  std::shared_ptr<const Bytes> duress_data, int cipher_id) {
    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    if (!password) {
        password = PasswordDialog(parent, true, OpMode::Encrypt).show();
        if (!password) return;
    }
    if (!max_attempts) {
        if (!(parent = app_.parent_widget())) return;
        max_attempts = AttemptLimitDialog(parent).show();
        if (!max_attempts) return;
    }
    if (!(parent = app_.parent_widget())) return;

    EncryptJob job;
    job.path = to_fs_path(path);
    job.folder = is_folder(job.path);
    job.usb_id = usb_id;
    job.password = std::move(*password);
    job.max_attempts = *max_attempts;
    job.duress_password = std::move(duress_password);
    job.duress_data = std::move(duress_data);
    job.cipher_id = cipher_id;
    const QString verb =
        job.folder ? QStringLiteral("ENCRYPTING FOLDER") : QStringLiteral("ENCRYPTING FILE");
    // When no worker can start, the window is already closed and this callback both logs and
    // alerts.
    start_behind_progress(
        verb,
        [this, job = std::move(job)](const ProgressWindows::Opened& progress, const UiChannel& ch) {
            encrypt_worker(job, progress, ch);
        },
        [this](const QString& why) {
            app_._log(QStringLiteral("Encryption error: ") + why, LogLevel::Error);
            alert_error(QStringLiteral("Encryption Failed"), why);
        });
}

// Runs on the worker thread.
void OperationFlows::encrypt_worker(const EncryptJob& job, const ProgressWindows::Opened& progress,
                                    const UiChannel& ch) {
    const PlainDuressCopy duress(job.duress_password);
    // The span views the bytes held by job.duress_data, which the job keeps alive for the whole
    // run.
    const std::span<const std::uint8_t> decoy =
        job.duress_data ? std::span<const std::uint8_t>(*job.duress_data)
                        : std::span<const std::uint8_t>();
    try {
        if (job.folder) {
            const FolderBatchResult r = encrypt_folder(
                job.path, job.password.view(), job.usb_id, job.max_attempts, duress.value, decoy,
                progress_until_closed(progress.feed, ch), job.cipher_id);
            ch.log(folder_encrypted_line(r.count, job.cipher_id), LogLevel::Success);
            for (const std::string& e : r.errors)
                ch.log(error_detail_line(shown_message(e)), LogLevel::Warning);
            // A success toast even when some files failed: their lines say so.
            post_success_end(ch, progress.id, QStringLiteral("%1 file(s) encrypted").arg(r.count));
        } else {
            // A single file shows 0 of 1 under the source's name, then 1 of 1. The console and the
            // toast name the output path returned by encrypt_file.
            progress.feed(0, 1, shown_name(job.path).toStdString());
            const fs::path out = encrypt_file(job.path, job.password.view(), job.usb_id,
                                              job.max_attempts, duress.value, decoy, job.cipher_id);
            progress.feed(1, 1);
            const QString name = shown_name(out);
            ch.log(encrypted_line(name, job.max_attempts, duress.value.has_value(), job.cipher_id),
                   LogLevel::Success);
            post_success_end(ch, progress.id, name);
        }
    } catch (const WindowClosed&) {
        // Nobody is left to tell; the files already done stay done.
    } catch (const std::exception& e) {
        // The message is escaped on the worker, and the alert closure captures its own copy.
        const QString msg = shown_message(e.what());
        post_failure(ch, progress.id, QStringLiteral("Encryption error: ") + msg,
                     [this, msg] { alert_error(QStringLiteral("Encryption Failed"), msg); });
    }
}

// ---- decryption --------------------------------------------------------------

bool OperationFlows::_cooldown_gate() {
    // A value of brute_remaining() at or below 0 means no cooldown. Otherwise the modal is shown
    // and the value read again, so the gate passes only if the cooldown ran out during the modal
    // and the main window still exists. For example, a positive value before and 0 after gives
    // true.
    if (brute_remaining() <= 0) return true;
    app_._log(QStringLiteral("Cooldown active \u2014 wait before retrying."), LogLevel::Warning);
    if (QWidget* parent = app_.parent_widget()) CooldownModal(parent).show();
    return brute_remaining() <= 0 && app_.parent_widget() != nullptr;
}

void OperationFlows::decrypt_data() {
    if (!app_.parent_widget()) return;
    // The gate comes first, so during a cooldown nothing is asked.
    if (!_cooldown_gate()) return;
    const std::optional<std::string> usb_id = app_._require_usb();
    if (!usb_id) return;

    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    std::optional<SecretString> password = PasswordDialog(parent, false, OpMode::Decrypt).show();
    if (!password) return log_decryption_cancelled(app_);

    if (!(parent = app_.parent_widget())) return;
    const std::optional<TargetKind> kind = FileTypeDialog(parent, OpMode::Decrypt).show();
    if (!kind) return log_decryption_cancelled(app_);

    if (!(parent = app_.parent_widget())) return;
    const std::optional<QString> chosen =
        *kind == TargetKind::File
            ? choose_open_file(parent, QStringLiteral("Select encrypted file (.kaldren)"),
                               CONTAINER_FILTERS)
            : choose_directory(parent, QStringLiteral("Select folder containing encrypted files"));
    // No extension check here, unlike encryption.
    if (!chosen || !path_exists(to_fs_path(*chosen))) return log_no_valid_path(app_);
    // The name is not examined here: a file that is no container fails in
    // the engine, with its own message.
    _run_decrypt(*chosen, *usb_id, std::move(password));
}

void OperationFlows::_run_decrypt(const QString& path, const std::string& usb_id,
                                  std::optional<SecretString> password) {
    if (!app_.parent_widget()) return;
    // Drops reach this without decrypt_data, so the gate is checked again; from decrypt_data it
    // runs twice.
    if (!_cooldown_gate()) return;
    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    if (!password) {
        password = PasswordDialog(parent, false, OpMode::Decrypt).show();
        if (!password) return;
        if (!(parent = app_.parent_widget())) return;
    }

    DecryptJob job;
    job.path = to_fs_path(path);
    job.folder = is_folder(job.path);
    job.usb_id = usb_id;
    job.password = std::move(*password);
    const QString verb =
        job.folder ? QStringLiteral("DECRYPTING FOLDER") : QStringLiteral("DECRYPTING FILE");
    start_behind_progress(
        verb,
        [this, job = std::move(job)](const ProgressWindows::Opened& progress, const UiChannel& ch) {
            decrypt_worker(job, progress, ch);
        },
        [this](const QString& why) {
            app_._log(QStringLiteral("Decryption error: ") + why, LogLevel::Error);
            alert_error(QStringLiteral("Decryption Error"), why);
        });
}

// Runs on the worker thread, with the same feed pattern as encrypt_worker.
void OperationFlows::decrypt_worker(const DecryptJob& job, const ProgressWindows::Opened& progress,
                                    const UiChannel& ch) {
    try {
        if (job.folder) {
            const FolderBatchResult r = decrypt_folder(job.path, job.password.view(), job.usb_id,
                                                       progress_until_closed(progress.feed, ch));
            ch.log(folder_decrypted_line(r.count), LogLevel::Success);
            for (const std::string& e : r.errors)
                ch.log(error_detail_line(shown_message(e)), LogLevel::Warning);
            post_success_end(ch, progress.id, QStringLiteral("%1 file(s) decrypted").arg(r.count));
        } else {
            progress.feed(0, 1, shown_name(job.path).toStdString());
            const fs::path out =
                _attempt_decrypt_with_tracking(job.path, job.password.view(), job.usb_id);
            progress.feed(1, 1);
            const QString name = shown_name(out);
            ch.log(decrypted_line(name), LogLevel::Success);
            post_success_end(ch, progress.id, name);
        }
    } catch (const WindowClosed&) {
        // Nobody is left to tell; the files already done stay done.
    } catch (const std::exception& e) {
        // The message travels with the posted work: the alert shows exactly
        // the text of the error caught here.
        const QString msg = shown_message(e.what());
        // The checks run in order: blocked access first, so a permission SystemError never reaches
        // the OperationError branch. An OperationError then shows the cooldown modal before its
        // alert, and any other error gets a plain alert.
        if (is_access_blocked(e)) {
            post_failure(ch, progress.id, QStringLiteral("ACCESS BLOCKED: ") + msg,
                         [this, msg] { alert_error(QStringLiteral("Access Blocked"), msg); });
        } else if (dynamic_cast<const OperationError*>(&e)) {
            post_failure(ch, progress.id, QStringLiteral("Auth failed: ") + msg,
                         [this, msg] { _show_cooldown_then_alert(msg); });
        } else {
            post_failure(ch, progress.id, QStringLiteral("Decryption error: ") + msg,
                         [this, msg] { alert_error(QStringLiteral("Decryption Error"), msg); });
        }
    }
}

// If the window is gone, neither the modal nor the alert appears; alert_error looks the window up
// again after the modal.
void OperationFlows::_show_cooldown_then_alert(const QString& message) {
    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    CooldownModal(parent).show();
    alert_error(QStringLiteral("Decryption Failed"), message);
}

// ---- verification ------------------------------------------------------------

void OperationFlows::verify_data() {
    if (!app_.parent_widget()) return;
    const std::optional<std::string> usb_id = app_._require_usb();
    if (!usb_id) return;

    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    const std::optional<QString> chosen = choose_open_file(
        parent, QStringLiteral("Select .kaldren file to verify"), CONTAINER_FILTERS);
    if (!chosen) return;
    const fs::path path = to_fs_path(*chosen);
    // Anything other than a regular file returns silently, without a log line.
    if (!is_regular(path)) return;

    if (!(parent = app_.parent_widget())) return;
    std::optional<SecretString> password = PasswordDialog(parent, false, OpMode::Decrypt).show();
    if (!password) return;

    // On this thread, to its end: verification writes nothing and is quick
    // next to the questions around it.
    const VerifyResult r = verify_file(path, password->view(), *usb_id);
    // The password is dropped right after the single engine call.
    password.reset();
    const QString message = shown_message(r.text);
    app_._log(QStringLiteral("VERIFY ") + shown_name(path) + QStringLiteral(": ") + message,
              r.ok ? LogLevel::Success : LogLevel::Error);
    // The audit entry takes the raw file name, not the escaped one, and records only OK or FAIL.
    audit_log("VERIFY", path.filename().string(), r.ok ? "OK" : "FAIL", *usb_id);
    if ((parent = app_.parent_widget())) VerifyResultModal(parent, r.ok, message).show();
}

// ---- workers and what they post -------------------------------------------------

bool OperationFlows::start_behind_progress(const QString& verb, Work work,
                                           const std::function<void(const QString&)>& failed) {
    QWidget* parent = app_.parent_widget();
    if (!parent) return false;
    const ProgressWindows::Opened progress = progress_.open(parent, verb);
    try {
        app_.start_worker(
            [work = std::move(work), progress](const UiChannel& ch) { work(progress, ch); });
        return true;
    } catch (const std::exception& e) {  // no thread could be started
        progress_.close(progress.id);
        failed(shown_message(e.what()));
        return false;
    }
}

// Three posts go through the channel: a statistics refresh, the closing of this run's window by
// id, and the toast. Each closure captures what it needs by value.
void OperationFlows::post_success_end(const UiChannel& ch, int progress_id, const QString& what) {
    ch.post(0, [this] { app_._refresh_stats(); });
    ch.post(400, [this, progress_id] { progress_.close(progress_id); });
    ch.post(500, [this, what] { app_._toast(success_toast(what), AlertKind::Success); });
}

// The error line is logged first; the window is closed before then runs, so an alert never appears
// over the progress window.
void OperationFlows::post_failure(const UiChannel& ch, int progress_id, const QString& line,
                                  std::function<void()> then) {
    ch.log(line, LogLevel::Error);
    ch.post(0, [this, progress_id] { progress_.close(progress_id); });
    ch.post(50, std::move(then));
}

// Shows nothing when the main window is gone.
void OperationFlows::alert_error(const QString& title, const QString& message) {
    if (QWidget* parent = app_.parent_widget())
        show_alert(parent, AlertKind::Error, title, message);
}

}  // namespace kaldren
