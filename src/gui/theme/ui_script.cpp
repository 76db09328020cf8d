/*
 * Holds the test-script state in one function-local State. It has queues of modal and chooser
 * answers, which the detail take functions consume front first, and capped records of what the
 * windows saw. The public calls push answers or read the records. click wraps a button name in an
 * action, and click_in runs that action against the modal's window.
 */
#include "gui/theme/ui_script.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <deque>

#include "gui/theme/kal_modal.h"

namespace kaldren::ui_script {

namespace {
struct State {
    std::deque<ModalAction> modal_answers;
    std::deque<QStringList> chooser_answers;
    std::vector<ModalSeen> modals;
    std::vector<ChooserSeen> choosers;
    bool strict = false;
};
// The function-local static is built on first use. reset replaces its contents by assignment, so
// references returned by modals_seen and choosers_seen stay valid but see empty vectors
// afterwards.
State& state() {
    static State s;
    return s;
}

// Clicks the named button of the modal, or notes why it could not.
void click_in(KalModalBase& m, const QString& name) {
    QWidget* w = m.window();
    auto* b = w ? w->findChild<QAbstractButton*>(name) : nullptr;
    // A missing or disabled button does not leave the modal waiting: the reason is noted on the
    // latest record and the modal closes with no value.
    if (!b) {
        detail::note_last_modal(QStringLiteral("no button named ") + name);
        m.close_without_value();
    } else if (!b->isEnabled()) {
        detail::note_last_modal(QStringLiteral("button disabled: ") + name);
        m.close_without_value();
    } else {
        b->click();
    }
}
}  // namespace

void answer_modal(ModalAction action) {
    state().modal_answers.push_back(std::move(action));
}

void click(const QString& button_object_name) {
    // The name is captured by value, and the button lookup happens only when the action runs on
    // the opened modal.
    answer_modal([button_object_name](KalModalBase& m) { click_in(m, button_object_name); });
}

void dismiss() {
    click(QStringLiteral("modal_close"));
}

void answer_chooser(const QStringList& paths) {
    state().chooser_answers.push_back(paths);
}

void set_strict(bool on) {
    state().strict = on;
}
bool strict() {
    return state().strict;
}

const std::vector<ModalSeen>& modals_seen() {
    return state().modals;
}
const std::vector<ChooserSeen>& choosers_seen() {
    return state().choosers;
}
std::size_t pending_modal_answers() {
    return state().modal_answers.size();
}
std::size_t pending_chooser_answers() {
    return state().chooser_answers.size();
}

void reset() {
    state() = State{};
}

void click_active_modal_later(const QString& button_object_name, int delay_ms) {
    QTimer::singleShot(delay_ms, [button_object_name] {
        // The active modal is looked up when the timer fires, not when this is called. If no modal
        // is open then, the click is skipped silently.
        if (KalModalBase* m = KalModalBase::active()) click_in(*m, button_object_name);
    });
}

namespace detail {
bool take_modal_answer(ModalAction& out) {
    auto& q = state().modal_answers;
    if (q.empty()) return false;
    out = std::move(q.front());
    q.pop_front();
    return true;
}
bool take_chooser_answer(QStringList& out) {
    auto& q = state().chooser_answers;
    if (q.empty()) return false;
    out = std::move(q.front());
    q.pop_front();
    return true;
}
// The records are for tests; in the program they are never read, so only
// the latest ones are kept.
constexpr std::size_t kMaxRecords = 1000;

void record_modal(const ModalSeen& seen) {
    auto& v = state().modals;
    // Once 1000 records exist, each push drops the oldest first, so the 1001st push leaves records
    // 2 to 1001.
    if (v.size() >= kMaxRecords) v.erase(v.begin());
    v.push_back(seen);
}
void note_last_modal(const QString& note) {
    // With no record yet, the note is discarded.
    if (!state().modals.empty()) state().modals.back().note = note;
}
void record_chooser(const ChooserSeen& seen) {
    auto& v = state().choosers;
    if (v.size() >= kMaxRecords) v.erase(v.begin());
    v.push_back(seen);
}
}  // namespace detail

}  // namespace kaldren::ui_script
