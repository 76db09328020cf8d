#pragma once
#include <functional>

namespace kaldren::test {

// Runs `body` in a child process, with the rights of user "nobody" when the
// tests run as root (root passes every permission check, so a refusal under
// test would never happen). Returns the child's exit status (body's result),
// -1 when the rights could not be dropped, -2 when the child died by a signal.
int run_unprivileged(const std::function<int()>& body);

}  // namespace kaldren::test
