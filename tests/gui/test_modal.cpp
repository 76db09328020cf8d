// The modal window framework and the alert window.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <thread>

#include "gui/theme/alert_modal.h"
#include "gui/theme/kal_modal.h"
#include "gui/theme/palette.h"
#include "gui/theme/placement.h"
#include "gui/theme/style.h"
#include "gui/theme/ui_post.h"
#include "gui_test_env.h"

using namespace kaldren;

namespace {

// A modal whose body depends on a setting stored by its own constructor, and
// which counts its fade-in steps.
class SettingModal : public KalModal<int> {
  public:
    // The test result_after_closing_and_second_close expects _build to see setting_, so the body
    // must be built after this initializer list has run, when the window opens, not inside
    // KalModal<int>'s constructor.
    SettingModal(QWidget* parent, QString setting, const QString& title = "Setting", int w = 460,
                 int h = 260)
        : KalModal<int>(parent, title, nullptr, w, h), setting_(std::move(setting)) {
        // Gives the underlying dialog widget an object name of its own.
        dlg->setObjectName("SettingModal");
    }
    // Counts each step and remembers the last, then hands the step to the base so the real opacity
    // ramp still happens. Right after open() the count is already 1, so the first step runs at
    // once and the rest follow later.
    void _fade_in(int step, int steps = 8) override {
        ++fade_calls;
        last_step = step;
        KalModal<int>::_fade_in(step, steps);
    }
    // Every call is counted, including a direct call made after the window has closed.
    int fade_calls = 0;
    int last_step = 0;
    // Stays empty until _build runs, so it tells whether and when the body was built.
    QString built_with;

  protected:
    // One section holding a label with the stored setting and two buttons. Their object names come
    // from their captions through button_object_name, giving btn_answer and btn_zero for the
    // scripted clicks.
    void _build() override {
        built_with = setting_;
        QFrame* sec = _section();
        box(sec)->addWidget(_lbl(sec, setting_));
        // The value 42 is what the tests expect whenever btn_answer is clicked, both for this
        // modal alone and as the inner modal of a nested pair.
        box(sec)->addWidget(_btn(sec, "ANSWER", [this] { _close(42); }));
        // Closing with 0 must still give a value and not a cancel. The colour and true make it the
        // secondary style that button_styles checks: surface2 background with warning text,
        // turning to warning background on hover.
        box(sec)->addWidget(_btn(
            sec, "ZERO", [this] { _close(0); }, C.warning, true));
    }

  private:
    // Set only by the constructor and read by _build.
    QString setting_;
};

// A modal that focuses its entry while building its body, as the password
// dialogs do.
class EntryModal : public KalModal<QString> {
  public:
    // The base default size and no object name of its own are used.
    explicit EntryModal(QWidget* parent) : KalModal<QString>(parent, "Entry") {}
    QLineEdit* entry = nullptr;

  protected:
    // The entry is built and given the focus inside _build, before the window is shown. The focus
    // tests check that the show that follows does not move it.
    void _build() override {
        QFrame* sec = _section();
        entry = new QLineEdit(sec);
        entry->setObjectName("entry");
        box(sec)->addWidget(entry);
        // The entry's text is read when the button is clicked, not when the body is built. So
        // whatever was typed by then becomes the result.
        box(sec)->addWidget(_btn(sec, "CONFIRM", [this] { _close(entry->text()); }));
        // _close() without an argument leaves the result empty, which is how the tests tell a
        // cancel from a confirmed empty string.
        box(sec)->addWidget(_btn(
            sec, "CANCEL", [this] { _close(); }, C.text_mid, true));
        // Done last, after every button exists, so later widgets cannot take the focus from the
        // entry.
        entry->setFocus();
    }
};

// The parent of the modals below: a shown, active window with an entry that
// has the focus.
struct ParentWindow {
    // Declared before entry because members are built in declaration order. Entry's initializer
    // uses &window as its Qt parent, and that parent later deletes it.
    QWidget window;
    QLineEdit* entry = new QLineEdit(&window);
    // The window is shown, activated and has a focused widget. Only then can the tests see focus
    // return to this entry after a modal closes.
    ParentWindow() {
        window.setGeometry(40, 40, 400, 300);
        window.show();
        window.activateWindow();
        entry->setFocus();
    }
};

// The theme's colours are checked through the palette's WindowText role, not through style sheets.
QColor text_colour(QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

// Builds the event with both the local and the global position and delivers it at once with
// sendEvent. The drag handler can then read the pointer's screen position. For a move, button is
// NoButton while held still reports the left button. A release is the reverse.
void send_mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

}  // namespace

class ModalTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;

  private slots:
    // Runs once, before the first test function.
    void initTestCase() { test::quiet_offscreen_warnings(); }
    // Qt Test calls init before every test function. Clearing ui_script here keeps one test's
    // queued clicks, strict mode and recorded modals out of the next.
    void init() { ui_script::reset(); }

    // The click is queued before show(), and show() uses it to answer the modal. Afterwards
    // window() is null, and the last entry in modals_seen holds the lower-case kind, the message
    // and the window's name.
    void alert_ok_gives_true() {
        ui_script::click("btn_ok");
        AlertModal a(nullptr, AlertKind::Success, "Done", "All went well.");
        QCOMPARE(a.show(), std::optional<bool>(true));
        QCOMPARE(a.window(), nullptr);
        QCOMPARE(ui_script::modals_seen().back().kind, QString("success"));
        QCOMPARE(ui_script::modals_seen().back().message, QString("All went well."));
        QCOMPARE(ui_script::modals_seen().back().name, QString("AlertModal"));
    }

    // dismiss closes the alert through its close control, so show() gives no value. An empty note
    // means the script met nothing unexpected.
    void alert_close_button_gives_no_value() {
        ui_script::dismiss();
        AlertModal a(nullptr, AlertKind::Error, "USB Error", "Could not read.");
        QCOMPARE(a.show(), std::nullopt);
        QVERIFY(ui_script::modals_seen().back().note.isEmpty());
    }

    // Kinds that parse_alert_kind does not know, here "fatal" and the empty string, are expected
    // to look exactly like info: same symbol and the accent colour.
    void alert_kinds_and_layout_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("colour");
        QTest::newRow("info") << "info" << QString::fromUtf8("\u2B21") << C.accent;
        QTest::newRow("success") << "success" << QString::fromUtf8("\u2713") << C.success;
        QTest::newRow("warning") << "warning" << QString::fromUtf8("\u26A0") << C.warning;
        QTest::newRow("error") << "error" << QString::fromUtf8("\u2715") << C.error;
        QTest::newRow("unknown") << "fatal" << QString::fromUtf8("\u2B21") << C.accent;
        QTest::newRow("empty") << "" << QString::fromUtf8("\u2B21") << C.accent;
    }
    // Every kind is expected to use the same 520 by 280 window. The kind's colour tints both the
    // symbol and the modal_name label in the title bar.
    void alert_kinds_and_layout() {
        QFETCH(QString, kind);
        QFETCH(QString, symbol);
        QFETCH(QString, colour);
        AlertModal a(nullptr, parse_alert_kind(kind), "Heads Up", "line one\nline two");
        // open() returns without waiting, so the window can be inspected and then closed by hand
        // with _close.
        a.open();
        QWidget* w = a.window();
        QCOMPARE(w->size(), QSize(520, 280));
        auto* sym = w->findChild<QLabel*>("alert_symbol");
        QVERIFY(sym);
        QCOMPARE(sym->text(), symbol);
        QCOMPARE(text_colour(sym), QColor(colour));
        QCOMPARE(w->findChild<QLabel*>("alert_title")->text(), QString("Heads Up"));
        QCOMPARE(w->findChild<QLabel*>("alert_message")->text(), QString("line one\nline two"));
        // The caption is the title behind a dash prefix. The empty-title test shows that no
        // caption label exists when there is no title.
        QCOMPARE(w->findChild<QLabel*>("modal_caption")->text(),
                 QString::fromUtf8("\u2014 Heads Up"));
        QCOMPARE(text_colour(w->findChild<QLabel*>("modal_name")), QColor(colour));
        QVERIFY(w->findChild<QPushButton*>("btn_ok"));
        QCOMPARE(w->findChild<QPushButton*>("btn_ok")->text(), QString("  OK  "));
        a._close();
    }

    // With the plain text format, the tags and the ampersand appear as typed instead of being read
    // as rich text.
    void message_is_shown_literally() {
        AlertModal a(nullptr, AlertKind::Info, "T", "<b>not bold</b> & more");
        a.open();
        auto* msg = a.window()->findChild<QLabel*>("alert_message");
        QCOMPARE(msg->textFormat(), Qt::PlainText);
        a._close();
    }

    // The result stays readable after show() returns. A later _close with a value still replaces
    // it even though the window is gone.
    void result_after_closing_and_second_close() {
        ui_script::click("btn_answer");
        SettingModal m(nullptr, "stored first");
        QCOMPARE(m.show(), std::optional<int>(42));
        QCOMPARE(m.built_with, QString("stored first"));  // _build saw the setting
        QCOMPARE(m.result, std::optional<int>(42));
        QVERIFY(m.is_closed());
        m._close(7);  // window gone: only the result changes
        QCOMPARE(m.result, std::optional<int>(7));
    }

    // show() returns optional<int>(0), not nullopt, so a zero result cannot be mistaken for a
    // cancel.
    void zero_is_a_value_not_a_cancel() {
        ui_script::click("btn_zero");
        SettingModal m(nullptr, "x");
        QCOMPARE(m.show(), std::optional<int>(0));
    }

    // Escape is ignored. Closing the window from outside counts as a cancel: the modal is closed
    // and the result stays empty.
    void window_manager_close_and_escape() {
        SettingModal m(nullptr, "x");
        m.open();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(m.window(), &esc);
        QVERIFY(!m.is_closed());
        m.window()->close();  // what a window manager's close request does
        QVERIFY(m.is_closed());
        QCOMPARE(m.result, std::nullopt);
    }

    // With an empty title only the name is shown, and the title bar keeps its 36-pixel height.
    void empty_title_shows_only_the_name() {
        SettingModal m(nullptr, "x", "");
        m.open();
        QVERIFY(!m.window()->findChild<QLabel*>("modal_caption"));
        QCOMPARE(m.window()->findChild<QLabel*>("modal_name")->text(), QString("KALDREN"));
        QCOMPARE(m.window()->findChild<QFrame*>("modal_titlebar")->height(), 36);
        m._close();
    }

    // After open() the first of eight steps has set the opacity to 1/8. Window opacity is stored
    // in 8 bits, so 0.125 comes back as 31/255 or 32/255, both within 0.01. QTRY_COMPARE polls the
    // event loop until the eighth step has set full opacity.
    void fade_in_runs_eight_steps() {
        SettingModal m(nullptr, "x");
        m.open();
        QVERIFY(qAbs(m.window()->windowOpacity() - 0.125) < 0.01);  // kept in 8 bits
        QTRY_COMPARE(m.fade_calls, 8);
        QCOMPARE(m.window()->windowOpacity(), 1.0);
        m._close();
    }

    // Closing straight after open() stops the timed steps. The count stays at 1 even after waiting
    // longer than eight steps would take.
    void fade_in_stops_quietly_when_closed_early() {
        SettingModal m(nullptr, "x");
        m.open();
        m._close();
        QCOMPARE(m.fade_calls, 1);
        QTest::qWait(120);  // long enough for the whole ramp
        QCOMPARE(m.fade_calls, 1);
        m._fade_in(3);  // a late step on a gone window does nothing
    }

    // The window is centred on the parent's global rectangle and not kept inside it. With a 300 by
    // 200 parent and a 460 by 260 modal, x is 150 - 230 = -80 and y is 100 - 130 = -30 from the
    // parent's corner.
    void centred_on_parent_even_when_wider() {
        QWidget parent;
        parent.setGeometry(50, 80, 300, 200);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const QRect area(parent.mapToGlobal(QPoint(0, 0)), parent.size());
        SettingModal m(&parent, "x", "Wide", 460, 260);
        QCOMPARE(m.window()->pos(), QPoint(area.x() + 150 - 230, area.y() + 100 - 130));
        QVERIFY(m.window()->x() < area.x());  // reaches past the parent's left edge
        QCOMPARE(m.window()->size(), QSize(460, 260));
        // Halves are rounded down: 301/2 = 150, 461/2 = 230, 201/2 = 100 and 261/2 = 130, so odd
        // sizes give the same point as the even ones.
        QCOMPARE(centre_point(QRect(50, 80, 301, 201), 461, 261),
                 QPoint(50 + 150 - 230, 80 + 100 - 130));
        // A modal larger than the area is not clamped: 50 - 200 gives -150 on both axes.
        QCOMPARE(centre_point(QRect(0, 0, 100, 100), 400, 400), QPoint(-150, -150));
    }

    // The inner frame is inset by one pixel on every side, so 460 - 2 = 458 and 260 - 2 = 258. The
    // window's border_hi colour shows only in that one-pixel ring around the bg-coloured inner
    // frame.
    void inner_frame_leaves_a_one_pixel_border() {
        SettingModal m(nullptr, "x");
        m.open();
        auto* inner = m.window()->findChild<QFrame*>("modal_inner");
        QCOMPARE(inner->geometry(), QRect(1, 1, 458, 258));
        QCOMPARE(m.window()->palette().color(QPalette::Window), QColor(C.border_hi));
        QCOMPARE(inner->palette().color(QPalette::Window), QColor(C.bg));
        m._close();
    }

    void drag_keeps_the_pointer_offset() {
        SettingModal m(nullptr, "x");
        m.open();
        QWidget* w = m.window();
        w->move(200, 150);
        auto* bar = w->findChild<QFrame*>("modal_titlebar");
        // y = 18 is halfway down the 36-pixel title bar. childAt confirms that no label or button
        // sits under the grip, so the press reaches the bar itself.
        const QPoint grip(bar->width() - 120, 18);  // empty part, left of ✕
        QVERIFY(!bar->childAt(grip));
        // Where the grip lies within the window. A correct drag keeps the pointer at this same
        // offset from the window's corner.
        const QPoint offset = bar->mapTo(w, grip);
        send_mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        for (QPoint step : {QPoint(5, 3), QPoint(40, -20), QPoint(-300, 90)}) {
            const QPoint local = grip + step;
            // Computed before the move is sent, while the bar is still at its starting place, so
            // this is where the pointer is on screen for that event.
            const QPoint pointer = bar->mapToGlobal(local);
            send_mouse(bar, QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton);
            // The pointer stays on the same spot of the window.
            QCOMPARE(w->pos(), QPoint(200, 150) + step);
            QCOMPARE(pointer - w->pos(), offset);
            w->move(200, 150);  // the next event is again relative to the start
        }
        send_mouse(bar, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
        m._close();
    }

    // A press and move sent to the name label must leave the window in place, so only the bar's
    // empty area starts a drag.
    void texts_of_the_title_bar_do_not_drag() {
        SettingModal m(nullptr, "x");
        m.open();
        QWidget* w = m.window();
        w->move(200, 150);
        auto* name = w->findChild<QLabel*>("modal_name");
        send_mouse(name, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        send_mouse(name, QEvent::MouseMove, QPoint(60, 40), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w->pos(), QPoint(200, 150));
        m._close();
    }

    // The close control shows a cross, uses a pointing-hand cursor and the error colour, and
    // closing through it gives no value.
    void close_button_looks_and_names() {
        SettingModal m(nullptr, "x");
        m.open();
        auto* x = m.window()->findChild<QPushButton*>("modal_close");
        QVERIFY(x);
        QCOMPARE(x->text(), QString::fromUtf8("\u2715"));
        QCOMPARE(x->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(x->styleSheet().contains(C.error));
        x->click();
        QVERIFY(m.is_closed());
        QCOMPARE(m.result, std::nullopt);
    }

    // The primary style uses the accent colour as background with bg text. The secondary style
    // uses surface2 with the given colour as text, swapping to that colour as background on hover.
    // Both use a bold 10-point font.
    void button_styles() {
        SettingModal m(nullptr, "x");
        m.open();
        auto* primary = m.window()->findChild<QPushButton*>("btn_answer");
        auto* secondary = m.window()->findChild<QPushButton*>("btn_zero");
        QVERIFY(primary->styleSheet().startsWith(
            QString("QAbstractButton{background-color:%1;color:%2;").arg(C.accent, C.bg)));
        QVERIFY(secondary->styleSheet().startsWith(
            QString("QAbstractButton{background-color:%1;color:%2;").arg(C.surface2, C.warning)));
        QVERIFY(secondary->styleSheet().contains(
            QString("QAbstractButton:hover{background-color:%1;color:%2;}").arg(C.warning, C.bg)));
        QCOMPARE(primary->font().pointSize(), 10);
        QVERIFY(primary->font().bold());
        m._close();
    }

    // In strict mode a window with no scripted answer is closed without a value, and its record is
    // marked as not answered.
    void strict_mode_closes_unanswered_windows() {
        ui_script::set_strict(true);
        AlertModal a(nullptr, AlertKind::Warning, "No Drive Selected", "Select...");
        QCOMPARE(a.show(), std::nullopt);
        QVERIFY(!ui_script::modals_seen().back().answered);
    }

    // A scripted click on a button the modal lacks gives no value and leaves a note naming the
    // object it looked for.
    void scripted_click_on_missing_button_is_noted() {
        ui_script::click("btn_nonexistent");
        AlertModal a(nullptr, AlertKind::Info, "T", "M");
        QCOMPARE(a.show(), std::nullopt);
        QVERIFY(ui_script::modals_seen().back().note.contains("btn_nonexistent"));
    }

    void nested_modals_and_late_click() {
        // An alert opened from inside another modal's wait, answered by the
        // single-shot pattern that looks for the innermost open modal.
        SettingModal outer(nullptr, "outer");
        // Captured by reference: the lambda runs inside outer.show()'s wait, before this function
        // continues.
        std::optional<bool> inner_result;
        outer.open();
        // A zero-delay single shot fires only once outer.show() below is waiting in the event
        // loop.
        QTimer::singleShot(0, [&] {
            // Queued before inner.show() blocks. After 20 ms it clicks btn_ok on whichever modal
            // is then innermost, which is the alert.
            ui_script::click_active_modal_later("btn_ok", 20);
            AlertModal inner(outer.window(), AlertKind::Info, "Inner", "M");
            inner_result = inner.show();
            // Once the inner alert has closed, the outer modal is the active one again.
            QCOMPARE(KalModalBase::active(), &outer);
            // Answers the outer modal, so outer.show() returns 42 and no modal is active
            // afterwards.
            ui_script::click_active_modal_later("btn_answer", 0);
        });
        QCOMPARE(outer.show(), std::optional<int>(42));
        QCOMPARE(inner_result, std::optional<bool>(true));
        QCOMPARE(KalModalBase::active(), nullptr);
    }

    // The modal's guard is a weak pointer. Work posted from another thread with it runs only while
    // the modal is open. join() makes sure each post is made before the next step.
    void posted_work_for_a_closed_modal_is_dropped() {
        install_ui_dispatcher();
        SettingModal m(nullptr, "x");
        m.open();
        const std::weak_ptr<void> guard = m.ui_guard();
        bool before = false, after = false;
        std::thread([&] { post_to_ui(guard, 0, [&] { before = true; }); }).join();
        QTRY_VERIFY(before);
        std::thread([&] { post_to_ui(guard, 10, [&] { after = true; }); }).join();
        // The second job is due 10 ms after posting. Closing first expires the guard, and the 40
        // ms wait gives the job time to run if it were not dropped.
        m._close();  // closes before the work is due
        QTest::qWait(40);
        QVERIFY(!after);
    }

    // Activation happens asynchronously, hence QTRY_COMPARE. The typed keys then land in the entry
    // that _build focused.
    void focus_stays_in_the_entry_focused_by_build() {
        ParentWindow p;
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        EntryModal m(&p.window);
        m.open();
        QCOMPARE(m.window()->focusWidget(), m.entry);
        QTRY_COMPARE(QApplication::focusWidget(), m.entry);
        QTest::keyClicks(m.entry, "typed");
        QCOMPARE(m.entry->text(), QString("typed"));
        m._close();
    }

    // SettingModal focuses nothing while building, so the window itself is expected to receive the
    // focus.
    void window_without_a_focused_widget_takes_the_focus_itself() {
        SettingModal m(nullptr, "x");
        m.open();
        QTRY_COMPARE(QApplication::focusWidget(), m.window());
        m._close();
    }

    void dialog_window_transient_for_the_parent() {
        ParentWindow p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        // Opened over a widget inside the window: the window is the owner.
        SettingModal m(p.entry, "x");
        m.open();
        QWidget* w = m.window();
        QCOMPARE(w->windowType(), Qt::Dialog);
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        QVERIFY(w->windowHandle());
        QCOMPARE(w->windowHandle()->transientParent(), p.window.windowHandle());

        // A modal opened from a modal belongs to that modal's window.
        SettingModal inner(w, "y");
        inner.open();
        QCOMPARE(inner.window()->windowHandle()->transientParent(), w->windowHandle());
        inner._close();
        m._close();
    }

    void focus_returns_to_the_parent_on_close() {
        ParentWindow p;
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        QTRY_COMPARE(QApplication::focusWidget(), p.entry);
        // The queued click cancels the EntryModal. After show() returns, the parent window must be
        // active again with its own entry focused.
        ui_script::click("btn_cancel");
        EntryModal m(&p.window);
        QCOMPARE(m.show(), std::nullopt);
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        QTRY_COMPARE(QApplication::focusWidget(), p.entry);

        // Nested: closing the inner modal gives the focus back to the outer one.
        EntryModal outer(&p.window);
        outer.open();
        QVERIFY(QTest::qWaitForWindowActive(outer.window()));
        {
            ui_script::click("btn_answer");
            SettingModal inner(outer.window(), "inner");
            QCOMPARE(inner.show(), std::optional<int>(42));
        }
        QVERIFY(QTest::qWaitForWindowActive(outer.window()));
        QTRY_COMPARE(QApplication::focusWidget(), outer.entry);
        outer._close();
    }

    void tab_reaches_the_buttons_and_space_presses_them() {
        EntryModal m(nullptr);
        m.open();
        QTRY_COMPARE(QApplication::focusWidget(), m.entry);
        auto* confirm = m.window()->findChild<QPushButton*>("btn_confirm");
        auto* cancel = m.window()->findChild<QPushButton*>("btn_cancel");
        auto* x = m.window()->findChild<QPushButton*>("modal_close");
        // Every control is in the Tab chain: entry, CONFIRM, CANCEL and ✕.
        QSet<QWidget*> reached;
        // Eight Tab presses are enough to go round the four controls at least once. The set
        // records every widget that held the focus.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(QApplication::focusWidget());
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY(reached.contains(m.entry));
        QVERIFY(reached.contains(confirm));
        QVERIFY(reached.contains(cancel));
        QVERIFY(reached.contains(x));

        // A click does not take the focus away from the entry.
        m.entry->setFocus();
        // The click lands two pixels inside CANCEL, which closes the modal with no value.
        QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QVERIFY(m.is_closed());
        QCOMPARE(m.result, std::nullopt);

        EntryModal again(nullptr);
        again.open();
        QTRY_COMPARE(QApplication::focusWidget(), again.entry);
        QTest::keyClicks(again.entry, "pw");
        auto* ok = again.window()->findChild<QPushButton*>("btn_confirm");
        // Gives the button the focus as Tab would, so the key presses below go to the button and
        // not the entry.
        ok->setFocus(Qt::TabFocusReason);
        // Return and Escape do nothing on a focused button; Space presses it.
        QTest::keyClick(ok, Qt::Key_Return);
        QTest::keyClick(ok, Qt::Key_Enter);
        QTest::keyClick(ok, Qt::Key_Escape);
        QVERIFY(!again.is_closed());
        QTest::keyClick(ok, Qt::Key_Space);
        QVERIFY(again.is_closed());
        QCOMPARE(again.result, std::optional<QString>("pw"));
    }

    // The close control's accessible name is "Close" even though its text is a symbol. Each button
    // must offer the press action.
    void controls_have_accessible_names_and_press_actions() {
        EntryModal m(nullptr);
        m.open();
        const struct {
            const char* object;
            const char* name;
        } rows[] = {{"modal_close", "Close"}, {"btn_confirm", "CONFIRM"}, {"btn_cancel", "CANCEL"}};
        for (const auto& r : rows) {
            auto* b = m.window()->findChild<QPushButton*>(r.object);
            QVERIFY2(b, r.object);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), QString(r.name));
            QVERIFY(a->actionInterface());
            QVERIFY(a->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
        }
        // The screen reader's press on ✕ closes the window with no value.
        QAccessible::queryAccessibleInterface(m.window()->findChild<QPushButton*>("modal_close"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(m.is_closed());  // the press is animated: down, then up
        QCOMPARE(m.result, std::nullopt);
    }

    // These cases expect a lower-case name with a btn_ prefix. Runs of other characters, such as
    // spaces, brackets, a plus sign or an arrow, become one underscore, or vanish at either end.
    void button_object_names() {
        QCOMPARE(button_object_name("  OK  "), QString("btn_ok"));
        QCOMPARE(button_object_name("SKIP (no reset)"), QString("btn_skip_no_reset"));
        QCOMPARE(button_object_name("+ ADD FILES"), QString("btn_add_files"));
        QCOMPARE(button_object_name(QString::fromUtf8("START SETUP \u2192")),
                 QString("btn_start_setup"));
    }

    // With no colour given _hsep uses border, and a given colour replaces it. The label's "e"
    // argument is expected to align it right and vertically centred, and its 300 turns word wrap
    // on. Its defaults are a 9-point font in the text colour.
    void hsep_and_section() {
        SettingModal m(nullptr, "x");
        m.open();
        QFrame* sec = m._section(10, 12);
        QFrame* line = m._hsep(sec);
        QCOMPARE(line->palette().color(QPalette::Window), QColor(C.border));
        QCOMPARE(m._hsep(sec, C.border_hi)->palette().color(QPalette::Window), QColor(C.border_hi));
        QCOMPARE(sec->palette().color(QPalette::Window), QColor(C.bg));
        QLabel* l = m._lbl(sec, "wrapped", nullptr, std::nullopt, "e", 300);
        QVERIFY(l->wordWrap());
        QCOMPARE(l->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(l->font().pointSize(), 9);
        QCOMPARE(text_colour(l), QColor(C.text));
        m._close();
    }
};

KALDREN_GUI_TEST_MAIN(ModalTest)
#include "test_modal.moc"
