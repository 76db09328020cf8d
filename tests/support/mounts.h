#pragma once
// A real tmpfs mounted by a test (root only), unmounted and removed afterwards.
#include <filesystem>
#include <string>

namespace kaldren::test {

class TmpfsMount {
  public:
    // Mounts a tmpfs of `size` (e.g. "256k") under /mnt. ok() is false when
    // not root or when mounting failed; reason() says why.
    explicit TmpfsMount(const std::string& size, const std::string& extra_options = "");
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }
    // Remounts read-only or read-write.
    bool remount(bool read_only);
    // Unmounts now, as when the drive is pulled out; the empty folder stays
    // until destruction.
    void unmount();

  private:
    std::filesystem::path path_;
    std::string size_;
    bool ok_ = false;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace kaldren::test
