#include "core/secret_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace kaldren {

namespace {

// mlock is not counted by the kernel: one munlock unlocks a page whatever
// else still lives on it. So the pages in use are counted here.
std::mutex g_mutex;
std::map<std::uintptr_t, std::size_t>& page_counts() {
    static auto* counts = new std::map<std::uintptr_t, std::size_t>;  // outlives static secrets
    return *counts;
}

std::uintptr_t page_size() {
    static const std::uintptr_t size = [] {
        const long s = ::sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<std::uintptr_t>(s) : std::uintptr_t{4096};
    }();
    return size;
}

template <typename F>
void for_each_page(const void* p, std::size_t n, F&& f) {
    if (!p || n == 0) return;
    const std::uintptr_t size = page_size();
    const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(size - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(p) + n;
    for (std::uintptr_t page = begin; page < end; page += size) f(page, size);
}

}  // namespace

void lock_secret_memory(const void* p, std::size_t n) noexcept {
    try {
        std::lock_guard lock(g_mutex);
        for_each_page(p, n, [](std::uintptr_t page, std::uintptr_t size) {
            if (page_counts()[page]++ == 0)
                (void)::mlock(reinterpret_cast<const void*>(page), size);  // refusal is fine
        });
    } catch (...) {
        // No memory for the count: the secret just stays unlocked.
    }
}

void unlock_secret_memory(const void* p, std::size_t n) noexcept {
    std::lock_guard lock(g_mutex);
    for_each_page(p, n, [](std::uintptr_t page, std::uintptr_t size) {
        auto& counts = page_counts();
        const auto it = counts.find(page);
        if (it == counts.end()) return;
        if (--it->second == 0) {
            counts.erase(it);
            (void)::munlock(reinterpret_cast<const void*>(page), size);
        }
    });
}

}  // namespace kaldren
