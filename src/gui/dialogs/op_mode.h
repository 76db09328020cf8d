#pragma once
// Which way an operation goes. The dialogs take it to choose their colour,
// title and wording; ChoiceDialog answers with it.
namespace kaldren {

enum class OpMode { Encrypt, Decrypt };

}  // namespace kaldren
