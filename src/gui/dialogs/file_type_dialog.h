#pragma once
// Asks whether the target of an operation is a file or a folder. show()
// gives the answer, or no value when cancelled.
#include "gui/dialogs/op_mode.h"
#include "gui/theme/kal_modal.h"

namespace kaldren {

enum class TargetKind { File, Folder };

class FileTypeDialog : public KalModal<TargetKind> {
  public:
    explicit FileTypeDialog(QWidget* parent, OpMode mode = OpMode::Encrypt);

  protected:
    void _build() override;

  private:
    const OpMode mode_;
};

}  // namespace kaldren
