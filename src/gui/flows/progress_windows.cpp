/*
 * Hands out rising numbers for progress windows and owns each window until close(number) destroys
 * it.
 */
#include "gui/flows/progress_windows.h"

namespace kaldren {

ProgressWindows::~ProgressWindows() = default;

ProgressWindows::Opened ProgressWindows::open(QWidget* parent, const QString& verb) {
    const int id = next_id_++;
    auto modal = std::make_unique<ProgressModal>(parent, verb);
    Opened opened{id, modal->feed()};
    open_.emplace(id, std::move(modal));
    return opened;
}

void ProgressWindows::close(int id) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    // Taken out of the map before closing, so a repeated close finds nothing; destroyed on return.
    std::unique_ptr<ProgressModal> modal = std::move(it->second);
    open_.erase(it);
    modal->close();
}

}  // namespace kaldren
