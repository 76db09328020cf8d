#pragma once
// Asks for the number of failed decryptions a new container allows, with a
// − / + counter starting at 0 (0 = unlimited). show() gives the number (0 is
// a value, not a cancel) or no value when cancelled. The counter has no upper
// bound here; the encryption refuses a limit the container cannot store.
#include "gui/theme/kal_modal.h"

class QLabel;

namespace kaldren {

class AttemptLimitDialog : public KalModal<long long> {
  public:
    explicit AttemptLimitDialog(QWidget* parent);

    long long value() const { return value_; }
    void _dec();
    void _inc();

  protected:
    void _build() override;

  private:
    void show_value();

    long long value_ = 0;
    QLabel* value_label_ = nullptr;
};

}  // namespace kaldren
