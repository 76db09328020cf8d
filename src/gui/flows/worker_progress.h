#pragma once
// A folder batch's progress, as a worker hands it to its progress window.
// Once the main window is gone, the batch stops before its next file
// (WindowClosed is thrown out of the batch): every file is then either whole
// in its old form or whole in its new one, and the program can end without
// working through the rest of the folder for nobody.
#include "access/folder_batch.h"
#include "gui/dialogs/progress_modal.h"

namespace kaldren {

class UiChannel;

// Thrown by the callback below; deliberately no std::exception, so that no
// handler of ordinary failures takes it for one.
struct WindowClosed {};

// Feeds (index, total, name) to `feed`, with the name escaped for showing;
// throws WindowClosed before a file when the channel's window is gone.
BatchProgress progress_until_closed(const ProgressFeed& feed, const UiChannel& ch);

}  // namespace kaldren
