#pragma once
// The audit log viewer: the last 1,000 lines newest first in fixed columns,
// each marked ✓ or "✕ TAMPERED" by its check field, a bar with the count
// (red when any line was tampered with), and EXPORT LOG, which copies the
// log to a file the user names.
#include <QLabel>
#include <QPointer>
#include "gui/manage/styled_text.h"

#include "gui/theme/kal_modal.h"

namespace kaldren {

class AuditLogModal : public KalModal<bool> {
  public:
    // Lines shown at most.
    static constexpr std::size_t MAX_LINES = 1000;

    explicit AuditLogModal(QWidget* parent);

    // Reloads the log into the text area and the bar.
    void _load();
    // EXPORT LOG.
    void _export();

    // For tests and screenshots.
    StyledText* text_area() const { return text_; }
    QLabel* bar() const { return bar_; }

  protected:
    void _build() override;

  private:
    QPointer<QLabel> bar_;
    QPointer<StyledText> text_;
};

}  // namespace kaldren
