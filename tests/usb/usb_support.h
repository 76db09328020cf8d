#pragma once
// Helpers shared by the drive and binding tests.
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace kaldren::test {

// The drive identifier worked out here from its definition, without the
// program's own digest helpers: SHA-256 of "{st_dev}:{nodename}:{path}".
inline std::optional<std::string> expected_identifier(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    struct utsname u {};
    if (::uname(&u) != 0) return std::nullopt;
    const std::string text =
        std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" + u.nodename + ":" + path;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", md[i]);
        hex += two;
    }
    return hex;
}

// A folder made under `parent` (which must exist) and removed afterwards.
class ScratchDir {
  public:
    explicit ScratchDir(const std::filesystem::path& parent) {
        std::string tmpl = (parent / "kaldren-test-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace kaldren::test
