#pragma once
// The arithmetic behind the progress window, without any widget: what one
// progress report shows (percentage, fill width, where the percentage text
// stands, stage, count, throughput, elapsed time and estimate, log line) and
// what the once-a-second refresh makes of the time line. The window applies
// these texts to its widgets; tests check them without a screen.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace kaldren {

// What one report shows. Texts are UTF-8.
struct ProgressFrame {
    std::string file_line;  // "▶  {name}", or "Finalizing…" without a name

    // Set only when the report has a positive total; otherwise the bar, the
    // stage, the count, the speed and the time stay as they were.
    bool counted = false;
    bool complete = false;            // done >= total
    int percent = 0;                  // whole percent, cut off (never rounded up)
    double fill = 0;                  // filled width of the bar, pixels (fractions allowed)
    double text_x = 0;                // centre of the percentage text on the bar
    bool text_inside = false;         // inside the fill (colour `bg`), else beside it (`text_mid`)
    std::string percent_text;         // "{pct}%"
    std::string stage;                // "Processing file {n} of {total}" or "✓  Complete"
    std::string count;                // "{done} / {total}  ·  {pct}%"
    std::string speed;                // "⚡ {rate} files/s", or empty without a rate
    std::optional<std::string> time;  // the time line, only once a start time exists

    std::string log_line;      // "  ✓  {name}", empty when nothing is appended
    bool log_summary = false;  // the line's style: "summary" when complete, else "done"
};

class ProgressTracker {
  public:
    // Throughput samples kept for the average, oldest dropped first.
    static constexpr std::size_t SPEED_SAMPLES = 8;
    // Bar width used when the bar's real width reads as 0 (not laid out).
    static constexpr double FALLBACK_BAR_WIDTH = 500;

    // One report: `done` of `total` items, the current item's name, the bar's
    // width in pixels, the current time and the time of the first counted
    // report (no value before it). Updates the throughput record.
    ProgressFrame update(long long done, long long total, const std::string& filename,
                         double bar_width, double now, std::optional<double> start);

    // The time line one refresh later: the elapsed part recomputed, an
    // estimate kept exactly as the last report wrote it. A finished
    // operation's line ("…  ·  done") is left as it is.
    const std::string& tick(double now, double start);

    // The time line as last written (empty before the first counted report).
    const std::string& time_line() const { return time_line_; }
    std::size_t sample_count() const { return speed_buf_.size(); }
    // Mean of the kept samples in files per second; 0 without samples.
    double average_rate() const;

  private:
    long long last_done_ = 0;
    double last_done_t_ = 0;
    bool have_last_ = false;
    std::deque<double> speed_buf_;
    std::string time_line_;
    std::string estimate_;  // "  ·  ETA {eta}" of the last report, else empty
    bool finished_ = false;
};

// "⏱ {elapsed}", the start of every time line.
std::string progress_elapsed_text(double elapsed_seconds);

}  // namespace kaldren
