#pragma once
// Scripted answers for pop-up windows and file choosers. The program never
// fills these queues; tests do, so that whole flows run without a person:
// each modal window and each chooser takes the next queued answer when it
// opens. Everything here runs on the interface thread.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kaldren {

class KalModalBase;

namespace ui_script {

using ModalAction = std::function<void(KalModalBase&)>;

// Runs `action` on the next modal window right after it has opened.
void answer_modal(ModalAction action);
// Clicks the button with this object name in the next modal window.
void click(const QString& button_object_name);
// Presses the title bar's close button of the next modal window.
void dismiss();
// The next file chooser returns these paths; an empty list means cancelled.
void answer_chooser(const QStringList& paths);

// With strict mode on, a modal window or chooser that finds no queued answer
// closes at once with no value (and is recorded as unanswered) instead of
// waiting for a person, so a test with a missing answer fails instead of hanging.
void set_strict(bool on);
bool strict();

// What the windows and choosers saw, oldest first.
struct ModalSeen {
    QString name;   // object name of the window ("AlertModal", ...)
    QString title;  // title given to the window
    QString kind;   // alerts: the kind shown ("info", "success", ...)
    QString message;
    bool answered = false;
    QString note;  // problems of the scripted answer (e.g. no such button)
};
struct ChooserSeen {
    QString kind;  // "directory", "open_file", "open_files", "save_file"
    QString title;
    bool answered = false;
};
const std::vector<ModalSeen>& modals_seen();
const std::vector<ChooserSeen>& choosers_seen();
// Unused answers still queued.
std::size_t pending_modal_answers();
std::size_t pending_chooser_answers();
// Empties the queues and the records and turns strict mode off.
void reset();

// Clicks a button by object name in the innermost open modal window after
// `delay_ms`, for windows that open while a test waits. Returns at once.
void click_active_modal_later(const QString& button_object_name, int delay_ms = 0);

// Used by the framework itself.
namespace detail {
bool take_modal_answer(ModalAction& out);
bool take_chooser_answer(QStringList& out);
void record_modal(const ModalSeen& seen);
void note_last_modal(const QString& note);
void record_chooser(const ChooserSeen& seen);
}  // namespace detail

}  // namespace ui_script
}  // namespace kaldren
