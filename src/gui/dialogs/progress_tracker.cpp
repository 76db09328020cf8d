/*
 * Turns one progress report into the texts and bar geometry that the progress window shows, and
 * keeps, from one report to the next, the throughput samples and the time line that the
 * once-a-second refresh reuses. update() builds the frame and adds a files-per-second sample when
 * the count has grown since the previous report. It also writes time_line_ and estimate_, which
 * tick() then reuses. tick() rebuilds only the elapsed part and appends the stored estimate, and
 * it stops once a complete report has set finished_. average_rate() averages at most SPEED_SAMPLES
 * samples.
 */
#include "gui/dialogs/progress_tracker.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "core/text_format.h"

namespace kaldren {

namespace {

// The whole percent of done / total, capped at 100, computed on whole
// numbers: in floating point 29 of 100 would come out as 28.999… and be cut
// down to 28.
int whole_percent(long long done, long long total) {
    // Only called with total > 0: std::clamp needs the upper bound to be at least 0, and the
    // division needs a non-zero total.
    const long long d = std::clamp(done, 0LL, total);
    // The 128-bit product keeps d * 100 from overflowing for very large totals; 2 of 3 gives 200 /
    // 3 = 66.
    return static_cast<int>(static_cast<__int128>(d) * 100 / total);
}

// The rate with one decimal, e.g. 2.46 gives "2.5".
std::string one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

std::string progress_elapsed_text(double elapsed_seconds) {
    // A wall clock set back during the run must not show a negative time.
    return "\u23F1 " + _fmt_elapsed(std::max(0.0, elapsed_seconds));
}

ProgressFrame ProgressTracker::update(long long done, long long total, const std::string& filename,
                                      double bar_width, double now, std::optional<double> start) {
    ProgressFrame f;
    // A report without a name shows the finalizing line instead of an item.
    f.file_line = filename.empty() ? std::string("Finalizing\u2026") : "\u25B6  " + filename;
    // A count above the total also counts as complete.
    f.complete = total > 0 && done >= total;

    if (total > 0) {
        f.counted = true;
        const long long d = std::clamp(done, 0LL, total);
        f.percent = whole_percent(done, total);
        const double w = bar_width > 0 ? bar_width : FALLBACK_BAR_WIDTH;
        // The clamped count sets the fill: 250 of 1000 on a 500 px bar gives 125 px.
        f.fill = w * static_cast<double>(d) / static_cast<double>(total);
        f.text_inside = f.fill > 40;
        // Centred in the fill once it is wider than 40 px; otherwise 20 px right of its end and
        // never left of 24, so a fill of 10 gives 30 and a fill of 0 gives 24.
        f.text_x = f.text_inside ? f.fill / 2 : std::max(f.fill + 20, 24.0);
        f.percent_text = std::to_string(f.percent) + "%";
        // The unclamped done + 1 names the item in progress: 0 of 5 reads "Processing file 1 of
        // 5".
        f.stage = f.complete ? std::string("\u2713  Complete")
                             : "Processing file " + std::to_string(done + 1) + " of " +
                                   std::to_string(total);
        f.count =
            std::to_string(done) + " / " + std::to_string(total) + "  \u00B7  " + f.percent_text;

        // Throughput: one sample per report whose count grew since the last.
        if (have_last_ && done > last_done_) {
            const double dt = now - last_done_t_;
            // Two reports with the same timestamp would divide by zero.
            if (dt > 0) {
                speed_buf_.push_back(static_cast<double>(done - last_done_) / dt);
                if (speed_buf_.size() > SPEED_SAMPLES) speed_buf_.pop_front();
            }
        }
        last_done_ = done;
        last_done_t_ = now;
        have_last_ = true;
        const double avg = average_rate();
        f.speed = avg > 0 ? "\u26A1 " + one_decimal(avg) + " files/s" : std::string();

        if (start) {
            const double elapsed = now - *start;
            // Once set, tick() leaves the "done" line alone.
            finished_ = f.complete;
            if (f.complete) {
                estimate_.clear();
                time_line_ = progress_elapsed_text(elapsed) + "  \u00B7  done";
            } else if (done > 0) {
                // Time per finished item times the items left: 20 s for 4 of 10 gives 5 s × 6 = 30
                // s.
                const double eta = std::max(0.0, elapsed) / static_cast<double>(done) *
                                   static_cast<double>(total - done);
                estimate_ = "  \u00B7  ETA " + _fmt_elapsed(eta);
                time_line_ = progress_elapsed_text(elapsed) + estimate_;
            } else {
                estimate_.clear();
                time_line_ = progress_elapsed_text(elapsed);
            }
            f.time = time_line_;
        }
    }

    // The log line does not depend on the total; an empty name appends nothing.
    if (!filename.empty()) {
        f.log_line = "  \u2713  " + filename;
        f.log_summary = f.complete;
    }
    return f;
}

const std::string& ProgressTracker::tick(double now, double start) {
    // The estimate is not recomputed here; before any counted report estimate_ is empty and only
    // the elapsed part shows.
    if (!finished_) time_line_ = progress_elapsed_text(now - start) + estimate_;
    return time_line_;
}

double ProgressTracker::average_rate() const {
    // No samples gives 0, which update() turns into an empty speed text.
    if (speed_buf_.empty()) return 0;
    return std::accumulate(speed_buf_.begin(), speed_buf_.end(), 0.0) /
           static_cast<double>(speed_buf_.size());
}

}  // namespace kaldren
