#pragma once
// Helpers shared by the drive and binding tests.
#include <openssl/evp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// A 1 MiB tmpfs mounted on a fresh folder under /mnt, unmounted and removed
// on destruction. Needs root; error() tells why it could not be mounted.
class TmpfsMount {
  public:
    TmpfsMount() {
        std::string tmpl = "/mnt/kaldren-test-XXXXXX";
        if (!::mkdtemp(tmpl.data())) {
            error_ = std::string("cannot create a folder under /mnt: ") + std::strerror(errno);
            return;
        }
        if (::mount("tmpfs", tmpl.c_str(), "tmpfs", 0, "size=1m") != 0) {
            error_ = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
            ::rmdir(tmpl.c_str());
            return;
        }
        path_ = tmpl;
    }
    ~TmpfsMount() {
        unmount();
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    // Unmounts now, as when the drive is pulled out; the empty folder stays
    // until destruction.
    void unmount() {
        if (!path_.empty() && !unmounted_) ::umount2(path_.c_str(), MNT_DETACH);
        unmounted_ = true;
    }
    bool ok() const { return !path_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string error_;
    bool unmounted_ = false;
};

}  // namespace kaldren::test
