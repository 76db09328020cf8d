#pragma once
// Turns the passes an operation makes over its data (authenticating,
// decrypting, overwriting the input) into one count of the data's bytes that
// only moves forward, so a display shows one bar per file whatever the
// operation does inside.
#include <cstdint>

#include "core/progress.h"

namespace kaldren {

class ProgressMeter {
  public:
    // `size`: the bytes the display counts; `work`: the bytes the operation
    // expects to process in all its passes (at least `size`).
    ProgressMeter(const ByteProgress& report, std::uint64_t size, std::uint64_t work)
        : report_(report), size_(size), work_(work == 0 ? 1 : work) {}

    // `n` more bytes processed.
    void advance(std::uint64_t n) noexcept {
        done_ = done_ + n > work_ ? work_ : done_ + n;
        const auto shown = static_cast<std::uint64_t>(static_cast<long double>(done_) *
                                                      static_cast<long double>(size_) /
                                                      static_cast<long double>(work_));
        if (shown > shown_) send(shown_ = shown);
    }
    // The operation succeeded: all of it is done.
    void finish() noexcept { send(shown_ = size_); }

  private:
    void send(std::uint64_t shown) noexcept {
        try {
            report_(shown, size_);
        } catch (...) {
        }
    }

    const ByteProgress& report_;
    std::uint64_t size_;
    std::uint64_t work_;
    std::uint64_t done_ = 0;
    std::uint64_t shown_ = 0;
};

// Advances a meter that may be absent (no display: no cost).
inline void advance(ProgressMeter* meter, std::uint64_t n) noexcept {
    if (meter) meter->advance(n);
}

}  // namespace kaldren
