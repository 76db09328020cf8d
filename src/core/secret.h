#pragma once
// Holders for passwords and keys that wipe their memory when they go away
// and keep it out of swap while they live (see secret_memory.h).
#include <openssl/crypto.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret_memory.h"

namespace kaldren {

inline void wipe(void* p, std::size_t n) noexcept {
    if (p && n) OPENSSL_cleanse(p, n);
}
template <typename Traits, typename Alloc>
inline void wipe(std::basic_string<char, Traits, Alloc>& s) noexcept {
    wipe(s.data(), s.capacity());
    s.clear();
}
inline void wipe(std::vector<std::uint8_t>& v) noexcept {
    wipe(v.data(), v.capacity());
    v.clear();
}

// Heap memory for secrets: locked while allocated, wiped before it is freed,
// so a buffer that grows leaves no copy of its old content behind either.
template <typename T>
struct LockedAllocator {
    using value_type = T;
    LockedAllocator() noexcept = default;
    template <typename U>
    LockedAllocator(const LockedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        T* p = std::allocator<T>().allocate(n);
        lock_secret_memory(p, n * sizeof(T));
        return p;
    }
    void deallocate(T* p, std::size_t n) noexcept {
        wipe(p, n * sizeof(T));
        unlock_secret_memory(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const LockedAllocator<U>&) const noexcept {
        return true;
    }
};

// Text of a secret, in locked memory.
using SecretText = std::basic_string<char, std::char_traits<char>, LockedAllocator<char>>;

// A fixed-size key, locked in memory and wiped on destruction.
template <std::size_t N>
struct SecretArray {
    std::array<std::uint8_t, N> bytes{};
    SecretArray() { lock_secret_memory(bytes.data(), N); }
    SecretArray(const SecretArray& o) : bytes(o.bytes) { lock_secret_memory(bytes.data(), N); }
    SecretArray& operator=(const SecretArray& o) {
        bytes = o.bytes;
        return *this;
    }
    ~SecretArray() {
        wipe(bytes.data(), N);
        unlock_secret_memory(bytes.data(), N);
    }
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    static constexpr std::size_t size() { return N; }
};

using Key32 = SecretArray<32>;

// A text secret (a password or a derivation input), locked in memory and
// wiped on destruction. A short text lives inside the object itself, so the
// object's own memory is locked too.
class SecretString {
  public:
    SecretString() { lock_self(); }
    explicit SecretString(std::string_view s) : s_(s) { lock_self(); }
    SecretString(const SecretString& o) : s_(o.s_) { lock_self(); }
    SecretString(SecretString&& o) noexcept : s_(std::move(o.s_)) {
        lock_self();
        wipe(o.s_);
    }
    SecretString& operator=(SecretString o) noexcept {
        wipe(s_);
        s_.swap(o.s_);
        return *this;
    }
    ~SecretString() {
        wipe(s_);
        unlock_secret_memory(this, sizeof *this);
    }
    const SecretText& str() const { return s_; }
    SecretText& str() { return s_; }
    std::string_view view() const { return s_; }

  private:
    void lock_self() noexcept { lock_secret_memory(this, sizeof *this); }
    SecretText s_;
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
