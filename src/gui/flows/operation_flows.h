#pragma once
// Encrypting, decrypting and verifying from the main window: the questions
// asked on the interface thread, then the work on a worker behind a progress
// window (verification runs at once on the interface thread).
//
// A worker gets all its inputs by value (the path, the drive identifier, the
// passwords in wiping holders, the progress window's feed and number) and
// hands everything it has to say to the interface thread through its
// channel: its console lines, then the statistics refresh, the closing of
// the progress window (400 ms after success, at once after a failure), the
// toast (500 ms) or the alert (50 ms). Once the main window is gone, all of
// that is dropped; a folder then stops before its next file (every file is
// either whole in its old form or whole in its new one), a single file ends
// its operation.
#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/secret.h"
#include "gui/dialogs/progress_modal.h"
#include "gui/flows/progress_windows.h"

namespace kaldren {

class AppServices;
class UiChannel;

// The attempt limit refused the file, or the system refused access to it:
// both are shown as blocked access.
bool is_access_blocked(const std::exception& e);

class OperationFlows {
  public:
    // Keeps a reference; builds nothing (the window may not exist yet).
    explicit OperationFlows(AppServices& app);
    ~OperationFlows();

    // ENCRYPT, DECRYPT, VERIFY and their shortcuts.
    void encrypt_data();
    void decrypt_data();
    void verify_data();
    // One file or folder, with what is already known; asks for what is
    // missing, opens the progress window, starts the worker and returns.
    // `duress_data` is the decoy content (none: empty).
    void _run_encrypt(const QString& path, const std::string& usb_id,
                      std::optional<SecretString> password = std::nullopt,
                      std::optional<long long> max_attempts = std::nullopt,
                      std::optional<SecretString> duress_password = std::nullopt,
                      std::shared_ptr<const Bytes> duress_data = nullptr,
                      int cipher_id = CIPHER_AES);
    void _run_decrypt(const QString& path, const std::string& usb_id,
                      std::optional<SecretString> password = std::nullopt);

    // Before every decryption: while a cooldown runs, a warning line and the
    // cooldown window, which stays until the cooldown is over. False when a
    // cooldown still runs after that (the flow then ends without a word).
    bool _cooldown_gate();
    // After a failed attempt: the cooldown window (it counts down the
    // cooldown the failure started, or closes itself at once when nothing was
    // counted), and once it has closed the "Decryption Failed" alert.
    void _show_cooldown_then_alert(const QString& message);

    // The progress windows of these flows and of dropped batches.
    ProgressWindows& progress_windows() { return progress_; }
    // Opens a progress window with `verb` and runs `work` on a worker with
    // the window's feed and number. When no thread can be started, the
    // window closes again and `failed` is told why; the result says whether
    // the worker runs.
    using Work = std::function<void(const ProgressWindows::Opened&, const UiChannel&)>;
    bool start_behind_progress(const QString& verb, Work work,
                               const std::function<void(const QString&)>& failed);
    // What a worker posts after its success line(s): the statistics at once,
    // the closing of its progress window after 400 ms and the toast
    // "✓  {what}" after 500 ms.
    void post_success_end(const UiChannel& ch, int progress_id, const QString& what);

  private:
    struct EncryptJob;
    struct DecryptJob;
    void encrypt_worker(const EncryptJob& job, const ProgressWindows::Opened& progress,
                        const UiChannel& ch);
    void decrypt_worker(const DecryptJob& job, const ProgressWindows::Opened& progress,
                        const UiChannel& ch);
    // A failure of a worker: its error line, the progress window closed at
    // once and after 50 ms `then` (an alert).
    void post_failure(const UiChannel& ch, int progress_id, const QString& line,
                      std::function<void()> then);
    // An alert from posted work, over the main window while it exists.
    void alert_error(const QString& title, const QString& message);

    AppServices& app_;
    ProgressWindows progress_;
};

}  // namespace kaldren
