#pragma once
// Asks for the drive's reset password, showing `status` (uses and wrong
// tries so far). No value when the user cancelled.
#include <QString>

#include <optional>

#include "core/secret.h"

class QWidget;

namespace kaldren {

std::optional<SecretString> ask_reset_password(QWidget* parent, const QString& status);

}  // namespace kaldren
