#pragma once
// Keeps memory that holds passwords and keys out of swap. Pages are locked
// with mlock(2) while at least one secret on them lives: two secrets that
// share a page (neighbours on the stack, say) keep it locked until both are
// gone. Best effort: when the system refuses (no privilege, the process's
// RLIMIT_MEMLOCK budget spent) the memory simply stays unlocked.
#include <cstddef>

namespace kaldren {

void lock_secret_memory(const void* p, std::size_t n) noexcept;
void unlock_secret_memory(const void* p, std::size_t n) noexcept;

// Locks [p, p + n) for its lifetime.
class SecretMemoryLock {
  public:
    SecretMemoryLock(const void* p, std::size_t n) noexcept : p_(p), n_(n) {
        lock_secret_memory(p_, n_);
    }
    ~SecretMemoryLock() { unlock_secret_memory(p_, n_); }
    SecretMemoryLock(const SecretMemoryLock&) = delete;
    SecretMemoryLock& operator=(const SecretMemoryLock&) = delete;

  private:
    const void* p_;
    std::size_t n_;
};

}  // namespace kaldren
