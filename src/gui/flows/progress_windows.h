#pragma once
// The progress windows that the flows have open, each under a number. A
// worker gets the number and the window's feed, never the window: it posts
// close(number) to the interface thread, so a window is always closed and
// destroyed there, whenever the worker ends. Interface thread only.
#include <QString>

#include <map>
#include <memory>

#include "gui/dialogs/progress_modal.h"

class QWidget;

namespace kaldren {

class ProgressWindows {
  public:
    struct Opened {
        int id = 0;
        ProgressFeed feed;
    };

    ProgressWindows() = default;
    ~ProgressWindows();
    ProgressWindows(const ProgressWindows&) = delete;
    ProgressWindows& operator=(const ProgressWindows&) = delete;

    // Opens a ProgressModal with `verb` over `parent`.
    Opened open(QWidget* parent, const QString& verb);
    // Closes and destroys the window; an unknown number is ignored.
    void close(int id);

    std::size_t open_count() const { return open_.size(); }

  private:
    std::map<int, std::unique_ptr<ProgressModal>> open_;
    int next_id_ = 1;
};

}  // namespace kaldren
