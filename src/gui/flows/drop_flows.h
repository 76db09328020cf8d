#pragma once
// The drop zone's actions: a click chooses between encrypting and decrypting,
// a drop of one item goes to the single-target operations, a drop of several
// becomes one batch on one worker behind one progress window. (Painting the
// zone belongs to the main window.)
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "core/secret.h"
#include "gui/dialogs/op_mode.h"
#include "gui/flows/progress_windows.h"
#include "gui/theme/canvas.h"

namespace kaldren {

class AppServices;
class OperationFlows;
class UiChannel;

class DropFlows {
  public:
    DropFlows(AppServices& app, OperationFlows& operations);

    void _drop_click();
    // A drop: its local files (existing ones, in order), or for a drop of
    // text the paths its drop text names.
    void _on_drop(const DropPayload& drop);
    // A drop of text alone.
    void _on_drop(const QString& drop_text) { _on_drop(DropPayload{{}, drop_text}); }

    // Several dropped paths, in drop order, all encrypted or all decrypted
    // with one password (and for encryption one attempt limit). A decrypting
    // batch first passes the cooldown gate. Returns once the worker runs.
    void _run_multi(const QStringList& paths, const std::string& usb_id, OpMode action,
                    SecretString password, std::optional<long long> max_attempts = std::nullopt);

  private:
    struct BatchJob;
    void batch_worker(const BatchJob& job, const ProgressWindows::Opened& progress,
                      const UiChannel& ch);

    AppServices& app_;
    OperationFlows& operations_;
};

}  // namespace kaldren
