#pragma once
// Shows the outcome of an integrity verification and the verifier's message.
// Its only way out is closing: show() always gives no value.
#include "gui/theme/kal_modal.h"

namespace kaldren {

class VerifyResultModal : public KalModal<bool> {
  public:
    VerifyResultModal(QWidget* parent, bool ok, const QString& message);

  protected:
    void _build() override;

  private:
    const bool ok_;
    const QString message_;
};

}  // namespace kaldren
