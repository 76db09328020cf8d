#include "gui/manage/reset_prompt.h"

namespace kaldren {

// Until the reset-password dialog is available nothing is asked.
std::optional<SecretString> ask_reset_password(QWidget*, const QString&) {
    return std::nullopt;
}

}  // namespace kaldren
