#pragma once
#include <stdexcept>
#include <string>

#include "core/secret.h"

namespace kaldren {

// Standard input ended before a password line was read.
class PasswordInputEnded : public std::runtime_error {
  public:
    PasswordInputEnded() : std::runtime_error("No password given: the input ended.") {}
};

// Reads one password line without its line break. On a terminal the prompt
// goes to the terminal and the typed text is not echoed (the terminal is
// restored even on Ctrl+C). Otherwise one line is read from standard input,
// so scripts can pipe passwords, one line per prompt.
SecretString _cli_getpass(const std::string& prompt);

}  // namespace kaldren
