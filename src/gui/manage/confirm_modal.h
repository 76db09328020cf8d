#pragma once
// The small yes/no window of the destructive actions (full clear, deleting a
// backup): a question, a detail text, CONFIRM (true) and CANCEL (false);
// ✕ gives no value, which callers treat like CANCEL.
#include <QString>

#include "gui/theme/kal_modal.h"

namespace kaldren {

class ConfirmModal : public KalModal<bool> {
  public:
    ConfirmModal(QWidget* parent, const QString& question, const QString& detail,
                 const char* color);

  protected:
    void _build() override;

  private:
    QString question_;
    QString detail_;
};

// Shows the window and waits; true only for CONFIRM.
bool confirm(QWidget* parent, const QString& question, const QString& detail, const char* color);

}  // namespace kaldren
