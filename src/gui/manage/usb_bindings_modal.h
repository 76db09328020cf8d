#pragma once
// The list of bound drives: each identifier with a dot and its state
// (CONNECTED or offline) and a ✕ that removes the binding at once. The
// bindings and the set of connected drives are read once, when the window
// is built. show() gives true after a binding was removed (the window then
// closes by itself), no value otherwise.
#include <QString>

#include <set>
#include <string>
#include <vector>

#include "gui/theme/kal_modal.h"

namespace kaldren {

class UsbBindingsModal : public KalModal<bool> {
  public:
    explicit UsbBindingsModal(QWidget* parent);

    // What the window showed when it was built.
    const std::vector<std::string>& bound() const { return bound_; }
    const std::set<std::string>& connected() const { return connected_; }

    // The ✕ of a row.
    void _remove(const std::string& usb_id);

  protected:
    void _build() override;

  private:
    QWidget* make_row(QWidget* parent, const std::string& usb_id, int index);

    std::vector<std::string> bound_;
    std::set<std::string> connected_;
};

}  // namespace kaldren
