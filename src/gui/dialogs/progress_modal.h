#pragma once
// The window that stands in front of the main window while an encryption,
// decryption or backup runs on a worker thread: spinner, verb, stage, current
// file, bar with percentage, count, elapsed time with an estimate, throughput
// and a log of the names it was handed.
//
// It is not a modal of the KalModal kind: it has no result, no close button
// and no show(); creating it does not block, so the creator goes on to start
// its worker. It holds the application's input until close().
//
// Threads:
//   - construct, close(), destroy: interface thread only;
//   - update(): any thread. It records the start time (first report with a
//     positive total) and hands everything else to the interface thread; it
//     never touches a widget itself;
//   - feed(): take it on the interface thread and give it to the worker. The
//     handle stays safe to call after the window has closed and after this
//     object is gone: reports that arrive then change nothing. A worker should
//     hold the feed, not the window, so that the window is always destroyed
//     on the interface thread.
//
// Usage (a flow):
//     auto prog = std::make_shared<ProgressModal>(parent, "ENCRYPTING FILE");
//     ProgressFeed feed = prog->feed();
//     start_worker([feed, ...] { feed(0, 1, name); ...; feed(1, 1);
//                                post_to_ui(400, [prog] { prog->close(); }); });
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gui/dialogs/progress_tracker.h"

class QLabel;
class QPlainTextEdit;

namespace kaldren {

class Canvas;
class ProgressModal;

namespace detail {
// What a report needs off the interface thread, shared by the window and its
// feeds: the clock, the start time under its lock, and the window's life token.
struct ProgressShared {
    std::function<double()> clock;
    std::weak_ptr<void> guard;        // set once at construction, expires with the window
    ProgressModal* window = nullptr;  // used only on the interface thread while guard lives
    std::mutex lock;
    std::optional<double> start;  // guarded by lock
};
}  // namespace detail

// A worker's handle on a progress window (copyable; any thread).
class ProgressFeed {
  public:
    ProgressFeed() = default;
    // Same as ProgressModal::update; does nothing for an empty handle.
    void operator()(long long done, long long total, const std::string& filename = {}) const;
    void update(long long done, long long total, const std::string& filename = {}) const {
        (*this)(done, total, filename);
    }

  private:
    friend class ProgressModal;
    explicit ProgressFeed(std::shared_ptr<detail::ProgressShared> s) : shared_(std::move(s)) {}
    std::shared_ptr<detail::ProgressShared> shared_;
};

class ProgressModal {
  public:
    // Wall-clock seconds since the epoch, with a fraction; tests inject their
    // own (it is called from the reporting thread and the interface thread).
    using Clock = std::function<double()>;

    static constexpr int WIDTH = 540;
    static constexpr int HEIGHT = 360;
    static constexpr int BAR_HEIGHT = 22;
    static constexpr int SPIN_MS = 80;
    static constexpr int TICK_MS = 1000;
    static const char* const _SPINNER[10];

    // Builds and shows the window, starts the fade-in and the spinner, and
    // returns at once. Interface thread.
    explicit ProgressModal(QWidget* parent, const QString& verb = QStringLiteral("PROCESSING"),
                           Clock clock = {});
    ~ProgressModal();
    ProgressModal(const ProgressModal&) = delete;
    ProgressModal& operator=(const ProgressModal&) = delete;

    // `done` of `total` items, the current item's name (empty: finalizing).
    // Any thread; the widgets change on the interface thread, in report order.
    void update(long long done, long long total, const std::string& filename = {});
    ProgressFeed feed() const { return ProgressFeed(shared_); }

    // Stops the spinner and the time refresh, gives the input back and
    // destroys the window. A second call does nothing. Interface thread.
    void close();

    // The window's work on the interface thread (public for tests).
    void _do_update(long long done, long long total, const std::string& filename);
    void _tick();
    void _spin();
    void _fade_in(int step, int steps = 8);

    // Inspection, for tests and screenshots.
    QWidget* window() const { return dlg; }
    bool is_done() const { return _done; }
    int spin_index() const { return _spin_i; }
    std::optional<double> start_time() const;
    const ProgressTracker& tracker() const { return tracker_; }
    Canvas* bar() const { return bar_; }
    int fill_item() const { return fill_id_; }
    int percent_item() const { return pct_id_; }

  private:
    void _build_titlebar();
    void _build_body(const QString& verb);
    void append_log(const QString& line, bool summary);
    void restore_focus();

    QWidget* parent;
    QPointer<QWidget> dlg;
    bool _done = false;
    int _spin_i = 0;
    ProgressTracker tracker_;  // throughput and time line: interface thread only
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<detail::ProgressShared> shared_;

    QLabel* spinner_ = nullptr;
    QLabel* stage_ = nullptr;
    QLabel* file_ = nullptr;
    Canvas* bar_ = nullptr;
    int fill_id_ = 0;
    int pct_id_ = 0;
    QLabel* count_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* speed_ = nullptr;
    QPlainTextEdit* log_ = nullptr;

    QPointer<QWidget> return_window_;
    QPointer<QWidget> return_focus_;
    QMetaObject::Connection destroyed_conn_;
};

}  // namespace kaldren
