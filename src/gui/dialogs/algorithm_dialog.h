#pragma once
// Asks for the cipher of an encryption: three cells side by side, one per
// cipher, each a single button (a click anywhere on it, its name or its
// description chooses it). show() gives the cipher id (0 is a choice, not a
// cancel) or no value when cancelled.
#include "gui/theme/kal_modal.h"

namespace kaldren {

class AlgorithmDialog : public KalModal<int> {
  public:
    struct Option {
        int cipher_id;
        const char* name;
        const char* description;
        const char* tier;  // "corvane" draws the name in `accent_red`
    };
    static const Option _OPTIONS[3];

    explicit AlgorithmDialog(QWidget* parent);

  protected:
    void _build() override;
};

}  // namespace kaldren
