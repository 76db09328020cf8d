#pragma once
// The about window (INFO, Ctrl+comma): name and version, what the program
// does, the authors, links to the source page and the site, and the
// ciphers with the key-derivation strength. show() returns no value.
#include <QString>

#include "gui/theme/kal_modal.h"

class QPushButton;

namespace kaldren {

class InfoModal : public KalModal<bool> {
  public:
    explicit InfoModal(QWidget* parent);

  protected:
    void _build() override;

  private:
    // A link: the address without its scheme, underlined in `accent`,
    // `text_bright` under the pointer; a click (or Space) opens `url`.
    QPushButton* link(QWidget* parent, const QString& url, const QString& object_name);
};

}  // namespace kaldren
