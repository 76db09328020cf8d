#pragma once
// Offers a second, "duress" password whose slot of the container decrypts to
// an innocent decoy file. The fields show only while the check box is on;
// unchecking hides them and keeps what was typed and chosen. show() gives the
// duress password and the decoy's content, or no value when skipped.
#include <memory>

#include "core/file_io.h"
#include "core/secret.h"
#include "gui/dialogs/dialog_parts.h"

class QCheckBox;

namespace kaldren {

struct DuressChoice {
    SecretString duress_password;  // at least 4 characters
    // The decoy's content; empty when no file was chosen. Never null, and
    // shared so that handing the answer on copies no content.
    std::shared_ptr<const Bytes> duress_data;
};

class DuressDialog : public SecretDialog<DuressChoice> {
  public:
    explicit DuressDialog(QWidget* parent);

    void _toggle();
    void _browse_decoy();
    void _submit();

    // The decoy as it stands (empty until a file has been read).
    const std::shared_ptr<const Bytes>& decoy_data() const { return decoy_data_; }

  protected:
    void _build() override;

  private:
    QCheckBox* check_ = nullptr;
    QWidget* block_ = nullptr;
    PasswordRow pw_;
    PasswordRow confirm_row_;
    QLabel* decoy_label_ = nullptr;
    QLabel* err_ = nullptr;
    QPushButton* confirm_btn_ = nullptr;
    std::shared_ptr<const Bytes> decoy_data_ = std::make_shared<const Bytes>();
};

}  // namespace kaldren
