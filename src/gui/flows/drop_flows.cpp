/*
 * Carries out the drop zone's click and its drops. A click, or a drop whose direction cannot be
 * told from its items, asks through ChoiceDialog; one dropped item goes to OperationFlows'
 * single-target encrypt or decrypt. Several items become a BatchJob: _on_drop asks the questions
 * on the interface thread, _run_multi packs the answers and hands them to
 * OperationFlows::start_behind_progress, and batch_worker runs on the worker, feeding the progress
 * window once per item and reporting only through the UiChannel. The main window is looked up
 * again before each dialog, since it may close while an earlier one is open.
 */
#include "gui/flows/drop_flows.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "access/attempts.h"
#include "access/folder_batch.h"
#include "engine/file_ops.h"
#include "gui/dialogs/attempt_limit_dialog.h"
#include "gui/dialogs/choice_dialog.h"
#include "gui/dialogs/password_dialog.h"
#include "gui/flows/drop_paths.h"
#include "gui/flows/flow_paths.h"
#include "gui/flows/operation_flows.h"
#include "gui/flows/operation_texts.h"
#include "gui/flows/reset_password_step.h"
#include "gui/flows/worker_progress.h"
#include "gui/main/services.h"
#include "gui/theme/alert_modal.h"

namespace kaldren {

namespace fs = std::filesystem;

// Everything the worker needs, moved into the worker lambda so that it outlives _run_multi. The
// password stays a SecretString and is handed to the engine only as a view.
struct DropFlows::BatchJob {
    std::vector<fs::path> paths;
    bool encrypt = true;
    std::string usb_id;
    SecretString password;
    // Always 0 for a decrypting batch, which comes from value_or(0); only encryption passes it to
    // the engine.
    long long max_attempts = 0;
};

DropFlows::DropFlows(AppServices& app, OperationFlows& operations)
    : app_(app), operations_(operations) {}

// A click names no target: it only chooses the direction, and the chosen operation then asks for
// everything else, the target included.
void DropFlows::_drop_click() {
    QWidget* parent = app_.parent_widget();
    if (!parent) return;
    const std::optional<OpMode> choice = ChoiceDialog(parent).show();
    if (!choice) return;
    if (*choice == OpMode::Encrypt)
        operations_.encrypt_data();
    else
        operations_.decrypt_data();
}

void DropFlows::_on_drop(const DropPayload& drop) {
    if (!app_.parent_widget()) return;
    // An empty list covers both a drop that names nothing and a drop whose paths no longer exist.
    const QStringList paths = dropped_paths(drop);
    if (paths.isEmpty()) {
        app_._log(QStringLiteral("Invalid dropped path(s)."), LogLevel::Error);
        return;
    }
    // The drive is required before any question is asked, so a missing drive ends the drop without
    // a dialog.
    const std::optional<std::string> usb_id = app_._require_usb();
    if (!usb_id) return;
    QWidget* parent = app_.parent_widget();
    if (!parent) return;

    // One item: the single-target operations ask for what they need.
    if (paths.size() == 1) {
        // A folder may hold plain files or containers, so only a folder asks. A file goes by its
        // name: report.txt.kaldren is decrypted and report.txt is encrypted.
        const fs::path p = to_fs_path(paths.front());
        if (is_folder(p)) {
            const std::optional<OpMode> choice = ChoiceDialog(parent).show();
            if (!choice) return;
            if (*choice == OpMode::Encrypt)
                operations_._run_encrypt(paths.front(), *usb_id);
            else
                operations_._run_decrypt(paths.front(), *usb_id);
        } else if (has_enc_ext(p)) {
            operations_._run_decrypt(paths.front(), *usb_id);
        } else {
            operations_._run_encrypt(paths.front(), *usb_id);
        }
        return;
    }

    // Several: a batch. Too many files in one drop are refused before any
    // question (their folder is the way to take them all).
    bool folder = false, container = false, plain = false;
    // folder, container and plain record which kinds occur. files counts every item that is not a
    // folder, so a drop of 3 folders and 2 files gives files = 2, and only those 2 count against
    // MAX_DROPPED_FILES.
    std::size_t files = 0;
    for (const QString& s : paths) {
        const fs::path p = to_fs_path(s);
        if (is_folder(p)) {
            folder = true;
        } else {
            ++files;
            (has_enc_ext(p) ? container : plain) = true;
        }
    }
    if (files > MAX_DROPPED_FILES) {
        show_alert(parent, AlertKind::Warning, QStringLiteral("Batch Limit"),
                   batch_limit_message(files));
        return;
    }

    // The direction is inferred only when there is no folder and the files are all containers or
    // all plain. For example, a.kaldren with b.kaldren decrypts without asking, while a.kaldren
    // with b.txt, or any drop holding a folder, asks.
    std::optional<OpMode> action;
    if (!folder && container && !plain)
        action = OpMode::Decrypt;
    else if (!folder && plain && !container)
        action = OpMode::Encrypt;
    else
        action = ChoiceDialog(parent).show();
    if (!action) return;
    const bool encrypt = *action == OpMode::Encrypt;

    if (!(parent = app_.parent_widget())) return;
    // One password serves every item of the batch.
    std::optional<SecretString> password = PasswordDialog(parent, encrypt, *action).show();
    if (!password) return;

    std::optional<long long> limit;
    if (encrypt) {
        if (!(parent = app_.parent_widget())) return;
        limit = AttemptLimitDialog(parent).show();
        if (!limit) return;
        // Only a positive attempt limit offers the reset password step. A missing drive path
        // reaches it as nullopt. A Failed result ends the drop, and any other result continues.
        if (*limit > 0) {
            const std::optional<std::string> mount = app_._require_usb_path();
            if (!app_.parent_widget()) return;
            if (offer_reset_password(app_, mount, false) == ResetStep::Failed) return;
        }
    }
    _run_multi(paths, *usb_id, *action, std::move(*password), limit);
}

void DropFlows::_run_multi(const QStringList& paths, const std::string& usb_id, OpMode action,
                           SecretString password, std::optional<long long> max_attempts) {
    const bool encrypt = action == OpMode::Encrypt;
    if (!app_.parent_widget()) return;
    // Only a decrypting batch passes the cooldown gate, as single decryption does in _run_decrypt.
    if (!encrypt && !operations_._cooldown_gate()) return;

    BatchJob job;
    for (const QString& p : paths) job.paths.push_back(to_fs_path(p));
    job.encrypt = encrypt;
    job.usb_id = usb_id;
    job.password = std::move(password);
    job.max_attempts = max_attempts.value_or(0);
    // The verb is built from the number of items, not from the number of files inside folders.
    const QString verb = batch_progress_verb(encrypt, job.paths.size());
    // The failure callback only logs, with no alert. It runs on this thread when no worker can be
    // started, and the progress window has already been closed by then.
    operations_.start_behind_progress(
        verb,
        [this, job = std::move(job)](const ProgressWindows::Opened& progress, const UiChannel& ch) {
            batch_worker(job, progress, ch);
        },
        [this, encrypt](const QString& why) {
            app_._log(QStringLiteral("Batch %1 failed: ").arg(batch_verb(encrypt)) + why,
                      LogLevel::Error);
        });
}

// Runs on the worker thread. ok counts successes: a folder adds its r.count and a file adds 1. For
// example, a folder with 4 encrypted files plus one file gives ok = 5 while total is 2.
void DropFlows::batch_worker(const BatchJob& job, const ProgressWindows::Opened& progress,
                             const UiChannel& ch) {
    const std::size_t total = job.paths.size();
    std::size_t ok = 0;
    QStringList errors;
    // A folder inside the batch feeds nothing to the window (the batch counts
    // items, not files) but stops, like the batch, once the window is gone.
    const BatchProgress stop_when_closed = progress_until_closed(ProgressFeed(), ch);
    for (std::size_t i = 0; i < total; ++i) {
        if (!ch.alive()) return;  // nobody is left to tell; what is done stays done
        const fs::path& path = job.paths[i];
        const QString name = shown_name(path);
        // Fed before the item is processed, so the window shows i done of total, for example 0 of
        // 3 while the first item runs.
        progress.feed(static_cast<long long>(i), static_cast<long long>(total), name.toStdString());
        try {
            if (is_folder(path)) {
                const FolderBatchResult r =
                    job.encrypt
                        ? encrypt_folder(path, job.password.view(), job.usb_id, job.max_attempts,
                                         std::nullopt, {}, stop_when_closed)
                        : decrypt_folder(path, job.password.view(), job.usb_id, stop_when_closed);
                ok += r.count;
                for (const std::string& e : r.errors) errors << shown_message(e);
            } else {
                if (job.encrypt)
                    encrypt_file(path, job.password.view(), job.usb_id, job.max_attempts);
                else
                    _attempt_decrypt_with_tracking(path, job.password.view(), job.usb_id);
                ++ok;
            }
        } catch (const WindowClosed&) {
            return;
        } catch (const std::exception& e) {
            const QString msg = shown_message(e.what());
            errors << (is_access_blocked(e) ? name + QStringLiteral(": LOCKED \u2014 ") + msg
                                            : name + QStringLiteral(": ") + msg);
        }
    }
    // The final feed is always total of total, even when items failed.
    progress.feed(static_cast<long long>(total), static_cast<long long>(total));
    ch.log(batch_line(job.encrypt, ok), LogLevel::Success);
    for (const QString& e : errors) ch.log(error_detail_line(e), LogLevel::Warning);
    // Every batch that reaches its end gets a success toast, even when no item succeeded; the
    // failures appear only as warning lines.
    operations_.post_success_end(ch, progress.id,
                                 QStringLiteral("%1 item(s) ").arg(ok) + batch_verb(job.encrypt));
}

}  // namespace kaldren
