#pragma once
// A fast stream of secure random bytes for overwriting files: AES-256-CTR
// keystream under a key drawn from the system's secure random source, so
// gigabytes of random data cost no system call per chunk.
#include <cstdint>
#include <span>

struct evp_cipher_ctx_st;

namespace kaldren {

class RandomStream {
  public:
    RandomStream();
    ~RandomStream();
    RandomStream(const RandomStream&) = delete;
    RandomStream& operator=(const RandomStream&) = delete;
    void fill(std::span<std::uint8_t> out);

  private:
    evp_cipher_ctx_st* ctx_ = nullptr;
};

}  // namespace kaldren
