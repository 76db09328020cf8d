#pragma once
#include <string>

namespace kaldren::test {

// SHA-256 in lowercase hex through OpenSSL's EVP interface, independent of
// the program's own helper, to check digests the program stores or derives.
std::string independent_sha256_hex(const std::string& text);

}  // namespace kaldren::test
