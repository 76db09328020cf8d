#pragma once
// Asks whether to encrypt or decrypt. show() gives the answer, or no value
// when cancelled.
#include "gui/dialogs/op_mode.h"
#include "gui/theme/kal_modal.h"

namespace kaldren {

class ChoiceDialog : public KalModal<OpMode> {
  public:
    explicit ChoiceDialog(QWidget* parent);

  protected:
    void _build() override;
};

}  // namespace kaldren
