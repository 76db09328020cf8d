#pragma once
// The help window (HELP, F1): the help text in a scrolled, read-only area,
// separators dim, headings bold in `accent`, "→" hints in `warning`, and the
// contact addresses as links. Every link opens the project's source page
// (hand cursor over a link; Tab reaches the links, Return opens one).
// show() returns no value.
#include <QPointer>

#include "gui/theme/kal_modal.h"

class QTextBrowser;

namespace kaldren {

class HelpModal : public KalModal<bool> {
  public:
    explicit HelpModal(QWidget* parent);

    // The text area, once built.
    QTextBrowser* text_area() const;

  protected:
    void _build() override;

  private:
    void fill(QTextBrowser* text);

    QPointer<QTextBrowser> text_;
};

}  // namespace kaldren
