#pragma once
// Holders for passwords and keys that wipe their memory when they go away.
#include <openssl/crypto.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kaldren {

inline void wipe(void* p, std::size_t n) noexcept {
    if (p && n) OPENSSL_cleanse(p, n);
}
inline void wipe(std::string& s) noexcept {
    wipe(s.data(), s.capacity());
    s.clear();
}
inline void wipe(std::vector<std::uint8_t>& v) noexcept {
    wipe(v.data(), v.capacity());
    v.clear();
}

// A fixed-size key, wiped on destruction.
template <std::size_t N>
struct SecretArray {
    std::array<std::uint8_t, N> bytes{};
    SecretArray() = default;
    SecretArray(const SecretArray& o) : bytes(o.bytes) {}
    SecretArray& operator=(const SecretArray& o) {
        bytes = o.bytes;
        return *this;
    }
    ~SecretArray() { wipe(bytes.data(), N); }
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    static constexpr std::size_t size() { return N; }
};

using Key32 = SecretArray<32>;

// A text secret (a password or a derivation input), wiped on destruction.
class SecretString {
  public:
    SecretString() = default;
    explicit SecretString(std::string s) : s_(std::move(s)) {}
    SecretString(const SecretString& o) : s_(o.s_) {}
    SecretString(SecretString&& o) noexcept : s_(std::move(o.s_)) { o.s_.clear(); }
    SecretString& operator=(SecretString o) noexcept {
        wipe(s_);
        s_.swap(o.s_);
        return *this;
    }
    ~SecretString() { wipe(s_); }
    const std::string& str() const { return s_; }
    std::string& str() { return s_; }

  private:
    std::string s_;
};

// A byte buffer holding plaintext or key material, wiped on destruction.
class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t n) : v_(n) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& o) noexcept : v_(std::move(o.v_)) {}
    ~SecretBytes() { wipe(v_); }
    std::vector<std::uint8_t>& vec() { return v_; }
    const std::vector<std::uint8_t>& vec() const { return v_; }
    std::uint8_t* data() { return v_.data(); }
    std::size_t size() const { return v_.size(); }

  private:
    std::vector<std::uint8_t> v_;
};

}  // namespace kaldren
