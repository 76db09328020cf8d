#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "core/text_format.h"

namespace kaldren {

namespace {

// A few redraws a second: enough to look alive, few enough to cost nothing.
constexpr auto kRedraw = std::chrono::milliseconds(200);
// Before this much time has passed, a rate would be a guess.
constexpr double kRateAfter = 0.5;

// Carriage return and erase to the end of the line.
constexpr char kErase[] = "\r\x1b[K";

void write_all_or_give_up(int fd, const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        const ssize_t w = ::write(fd, s.data() + off, s.size() - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // a display that cannot be written is no error
        off += static_cast<std::size_t>(w);
    }
}

}  // namespace

ProgressLine::ProgressLine(int fd, std::uint64_t min_bytes)
    : fd_(fd), enabled_(::isatty(fd) == 1), min_bytes_(min_bytes) {}

ByteProgress ProgressLine::callback() {
    if (!enabled_) return {};
    return [this](std::uint64_t done, std::uint64_t total) { bytes(done, total); };
}

void ProgressLine::file(std::size_t index, std::size_t total) {
    if (!enabled_) return;
    folder_ = true;
    file_index_ = index;
    file_total_ = total;
    if (index < total) draw(true);
}

void ProgressLine::bytes(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    done_ = done;
    total_ = total;
    if (!folder_ && total < min_bytes_) return;
    draw(!drawn_once_);
}

void ProgressLine::clear() {
    if (!shown_) return;
    shown_ = false;
    write_all_or_give_up(fd_, kErase);
}

std::size_t ProgressLine::width() const {
    struct winsize ws {};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

void ProgressLine::draw(bool now) {
    const Clock::time_point t = Clock::now();
    if (!now && t - last_draw_ < kRedraw) return;
    last_draw_ = t;
    drawn_once_ = true;
    const double seconds = std::chrono::duration<double>(t - start_).count();
    // One column short of the width: a full line would wrap on some
    // terminals, and the erase would then miss its first half.
    const std::size_t w = width();
    write_all_or_give_up(fd_, kErase + text(done_, total_, seconds, file_index_ + 1, file_total_,
                                            w > 1 ? w - 1 : 1));
    shown_ = true;
}

std::string ProgressLine::text(std::uint64_t done, std::uint64_t total, double seconds,
                               std::size_t file_index, std::size_t file_total, std::size_t width) {
    std::string s;
    if (file_total > 0)
        s += "[" + std::to_string(std::min(file_index, file_total)) + "/" +
             std::to_string(file_total) + "]  ";
    s += _fmt_size(static_cast<double>(done)) + " / " + _fmt_size(static_cast<double>(total));
    const int percent = total == 0 ? 100
                                   : static_cast<int>(static_cast<long double>(done) * 100 /
                                                      static_cast<long double>(total));
    s += "  " + std::to_string(percent) + "%";
    if (seconds >= kRateAfter && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        s += "  " + _fmt_size(rate) + "/s";
        const double left = static_cast<double>(total - std::min(done, total)) / rate;
        s += "  " + _fmt_elapsed(left) + " left";
    }
    if (s.size() > width) {
        // Cut at a character boundary (the sizes are ASCII; the cut never
        // falls inside anything else).
        s.resize(width);
    }
    return s;
}

}  // namespace kaldren
