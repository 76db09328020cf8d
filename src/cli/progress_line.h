#pragma once
// A live line on the terminal that follows a long operation: bytes done,
// percentage, rate, time left, and for a folder the file count. It is drawn
// only when its stream is a terminal, redrawn a few times a second, and
// erased before anything else is printed and at the end, so the lines a
// script reads are never mixed with it; off a terminal it writes nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/progress.h"

namespace kaldren {

class ProgressLine {
  public:
    using Clock = std::chrono::steady_clock;

    // On `fd` when it is a terminal. A single file smaller than `min_bytes`
    // shows nothing (it is done before a line could tell anything); a folder
    // shows the line whatever its size.
    ProgressLine(int fd, std::uint64_t min_bytes);
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The engine's byte callback for this line, or an empty one when the
    // line is off (the engine then does no progress work at all).
    ByteProgress callback();

    // A folder's file `index` (0-based) of `total` is about to start.
    void file(std::size_t index, std::size_t total);
    void bytes(std::uint64_t done, std::uint64_t total);
    // Erases the line when it is shown; the next update draws it again.
    void clear();

    // The line's text (no control characters), `width` columns at most.
    static std::string text(std::uint64_t done, std::uint64_t total, double seconds,
                            std::size_t file_index, std::size_t file_total, std::size_t width);

  private:
    void draw(bool now);
    std::size_t width() const;

    int fd_;
    bool enabled_;
    std::uint64_t min_bytes_;
    bool folder_ = false;
    std::size_t file_index_ = 0, file_total_ = 0;
    std::uint64_t done_ = 0, total_ = 0;
    bool shown_ = false;
    bool drawn_once_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
};

}  // namespace kaldren
