// The cooldown window: its texts, the countdown against the real cooldown
// state (with an injected clock), and that the user can neither close nor
// move it while it closes itself when the wait is over.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <mutex>

#include "access/cooldown.h"
#include "gui/dialogs/cooldown_modal.h"
#include "gui/dialogs/cooldown_text.h"
#include "gui/theme/palette.h"
#include "gui_test_env.h"

using namespace kaldren;

namespace {

// Every failure timestamp and the fake clock are measured from this epoch second.
constexpr double T0 = 1'700'000'000.0;
// Read through the clock installed in initTestCase; the tests move time by assigning to it.
std::atomic<double> g_now{T0};

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The cooldown's state as if `count` failures had happened, the last one at T0.
void set_failures(long long count) {
    // Writes the cooldown's globals under their own lock; a count of zero also zeroes the
    // timestamp, as when no failure has happened.
    std::lock_guard<std::mutex> lock(_brute_lock);
    _brute_fail_count = count;
    _brute_fail_ts = count > 0 ? T0 : 0.0;
}

QColor text_colour(QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

}  // namespace

class CooldownModalTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;

  private slots:
    void initTestCase() {
        test::quiet_offscreen_warnings();
        // Installed once for the whole case; cleanupTestCase removes it and clears the memory so
        // later code sees real time.
        set_cooldown_clock([] { return g_now.load(); });
    }
    void cleanupTestCase() {
        set_cooldown_clock(nullptr);
        brute_reset_memory();
    }
    void init() {
        ui_script::reset();
        g_now = T0;
        brute_reset_memory();
    }

    void short_durations_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0s";
        // Fractions are cut, not rounded (59.99 gives 59s); the form changes at 60, 3600 and 86400
        // s, and each form shows two units with the lower one zero-padded, so 3725 s (1 h 2 m 5 s)
        // shows as 1h 02m.
        QTest::newRow("fraction cut") << 59.99 << "59s";
        QTest::newRow("minute") << 60.0 << "1m 00s";
        QTest::newRow("75") << 75.0 << "1m 15s";
        QTest::newRow("hour") << 3600.0 << "1h 00m";
        QTest::newRow("3725") << 3725.0 << "1h 02m";
        QTest::newRow("day less a second") << 86399.0 << "23h 59m";
        QTest::newRow("90000") << 90000.0 << "1d 01h";
        QTest::newRow("cap") << COOLDOWN_CAP_SECONDS << "30d 00h";
    }
    void short_durations() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(_fmt_cd(seconds)), text);
    }

    void countdown_texts_data() {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<QString>("text");
        QTest::newRow("4.26") << 4.26 << u8("4.3 s remaining\u2026");
        QTest::newRow("75") << 75.0 << u8("1m 15s remaining\u2026");
        QTest::newRow("3725") << 3725.0 << u8("1h 02m remaining\u2026");
        QTest::newRow("90000") << 90000.0 << u8("1d 01h remaining\u2026");
        // Under a minute one decimal is shown; 0.06 still counts down (0.1 s), while 0.05 already
        // counts as over.
        QTest::newRow("just above the end") << 0.06 << u8("0.1 s remaining\u2026");
        QTest::newRow("over at 0.05") << 0.05 << u8("0.0 s  \u2014  you may proceed");
        QTest::newRow("none") << 0.0 << u8("0.0 s  \u2014  you may proceed");
    }
    void countdown_texts() {
        QFETCH(double, remaining);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(cooldown_countdown_text(remaining)), text);
    }

    // The four forms on the open window, from the cooldown state itself.
    void window_counts_down_the_real_state_data() {
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<double>("since_failure");
        QTest::addColumn<QString>("text");
        // The wait minus the time since the failure is what remains: one failure waits 5 s, so 5 −
        // 0.74 = 4.26; five wait 120 s, so 120 − 45 = 75.
        QTest::newRow("4.26 s") << 1LL << 0.74 << u8("4.3 s remaining\u2026");
        QTest::newRow("75 s") << 5LL << 45.0 << u8("1m 15s remaining\u2026");       // 120 s wait
        QTest::newRow("3725 s") << 66LL << 55.0 << u8("1h 02m remaining\u2026");    // 3780 s wait
        QTest::newRow("90000 s") << 1503LL << 0.0 << u8("1d 01h remaining\u2026");  // 90000 s wait
    }
    void window_counts_down_the_real_state() {
        QFETCH(qlonglong, count);
        QFETCH(double, since_failure);
        QFETCH(QString, text);
        set_failures(count);
        g_now = T0 + since_failure;
        CooldownModal m(nullptr);
        // No timer needs to fire before the comparison, since the first turn runs during open().
        m.open();  // the first turn runs while the window is built
        QCOMPARE(m.countdown_text(), text);
        QVERIFY(!m.finishing());
        m._close();
    }

    void window_shape_and_information_line() {
        set_failures(2);
        g_now = T0 + 1;
        CooldownModal m(nullptr);
        m.open();
        QWidget* w = m.window();
        QCOMPARE(w->objectName(), QString("CooldownModal"));
        QCOMPARE(w->size(), QSize(460, 230));
        QCOMPARE(m.title(), QString("Security Cooldown"));
        QCOMPARE(w->findChild<QLabel*>("modal_caption")->text(), u8("\u2014 Security Cooldown"));
        QCOMPARE(text_colour(w->findChild<QLabel*>("modal_name")), QColor(C.accent_red));
        QCOMPARE(w->findChild<QFrame*>("modal_stripe")->palette().color(QPalette::Window),
                 QColor(C.accent_red));
        QCOMPARE(w->findChild<QFrame*>("modal_titlebar")->height(), 36);
        QVERIFY(!w->findChild<QPushButton*>("modal_close"));
        QCOMPARE(w->findChild<QLabel*>("cooldown_symbol")->text(), u8("\u2298"));
        QCOMPARE(w->findChild<QLabel*>("cooldown_heading")->text(), QString("WRONG PASSWORD"));
        QCOMPARE(w->findChild<QLabel*>("cooldown_subtitle")->text(),
                 QString("Anti-bruteforce cooldown active"));
        // Two failures so far; a third would bring 40 seconds.
        QCOMPARE(m.info_text(), u8("Attempt #2  \u00B7  Next wrong \u2192 40s wait"));
        QCOMPARE(m.countdown_text(), u8("19.0 s remaining\u2026"));
        QCOMPARE(text_colour(w->findChild<QLabel*>("cooldown_countdown")), QColor(C.accent_red));
        QCOMPARE(w->findChild<QLabel*>("cooldown_countdown")->font().pointSize(), 18);

        // The information line is written once; the countdown follows the clock.
        set_failures(3);
        g_now = T0 + 30;
        // With three failures the wait is 40 s, so at T0 + 30 it reads 10.0; QTRY_COMPARE lets the
        // window's timer turns run until the text matches.
        QTRY_COMPARE(m.countdown_text(), u8("10.0 s remaining\u2026"));
        QCOMPARE(m.info_text(), u8("Attempt #2  \u00B7  Next wrong \u2192 40s wait"));
        m._close();
    }

    void information_line_forms() {
        // The line shows the wait for one failure more than its count: 0 gives the 5 s of a first
        // failure, 4 gives the 120 s of a fifth, and 50000 is held at the 30-day cap.
        QCOMPARE(QString::fromStdString(cooldown_info_text(0)),
                 u8("Attempt #0  \u00B7  Next wrong \u2192 5s wait"));
        QCOMPARE(QString::fromStdString(cooldown_info_text(4)),
                 u8("Attempt #4  \u00B7  Next wrong \u2192 2m 00s wait"));
        QCOMPARE(QString::fromStdString(cooldown_info_text(50000)),
                 u8("Attempt #50000  \u00B7  Next wrong \u2192 30d 00h wait"));
    }

    void user_can_neither_close_nor_move_it() {
        set_failures(3);  // 40 s wait
        CooldownModal m(nullptr);
        m.open();
        QWidget* w = m.window();
        // Both the close request and Escape reach the modal, and it ignores them while the wait
        // lasts.
        w->close();  // the window manager's close request
        QVERIFY(!m.is_closed());
        QVERIFY(w->isVisible());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &esc);
        QVERIFY(!m.is_closed());

        w->move(200, 150);
        auto* bar = w->findChild<QFrame*>("modal_titlebar");
        // A point inside the 36 px title bar; the move event is built by hand so that it carries
        // the held left button and a global position.
        const QPoint grip(bar->width() - 40, 18);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(60, 40)),
                         QPointF(bar->mapToGlobal(grip + QPoint(60, 40))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grip + QPoint(60, 40));
        // An unchanged position shows that the drag was ignored.
        QCOMPARE(w->pos(), QPoint(200, 150));
        QVERIFY(!m.is_closed());
        m._close();
    }

    void closes_itself_after_the_wait() {
        // 1 s left when it opens; the clock then moves past the end.
        set_failures(1);
        // One failure waits 5 s; at T0 + 4 one second remains.
        g_now = T0 + 4;
        CooldownModal m(nullptr);
        QElapsedTimer since_end;
        // 150 ms into show(), this checks the 1.0 s text, sets the clock to exactly the end of the
        // wait, and starts the timer that the closing delay is measured against.
        QTimer::singleShot(150, [&] {
            QCOMPARE(m.countdown_text(), u8("1.0 s remaining\u2026"));
            g_now = T0 + 5.0;  // the next turn finds the wait over
            since_end.start();
        });
        QString shown_at_end;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (m.finishing() && shown_at_end.isEmpty()) shown_at_end = m.countdown_text();
        });
        // A 1 ms probe keeps the first countdown text seen once finishing() turns true.
        probe.start(1);
        // show() returns nothing when the window closes itself.
        QCOMPARE(m.show(), std::nullopt);  // returns once it has closed itself
        probe.stop();
        QVERIFY(since_end.isValid());
        // It stays for a moment with the final text, then goes.
        QVERIFY(since_end.elapsed() >= CooldownModal::CLOSE_DELAY_MS);
        QCOMPARE(shown_at_end, u8("0.0 s  \u2014  you may proceed"));
    }

    void without_a_cooldown_it_closes_right_away() {
        // No failure at all: the first turn already ends it, 120 ms later.
        CooldownModal m(nullptr);
        QElapsedTimer t;
        t.start();
        // With no failures, the first turn inside open() already finds the wait over.
        m.open();
        QCOMPARE(m.countdown_text(), u8("0.0 s  \u2014  you may proceed"));
        QVERIFY(m.finishing());
        QVERIFY(!m.is_closed());
        QCOMPARE(m.show(), std::nullopt);
        QVERIFY(t.elapsed() >= CooldownModal::CLOSE_DELAY_MS);
        QVERIFY(m.is_closed());
        // The test passes as long as this late call has no effect after the window has closed.
        m._tick();  // a stray turn after closing does nothing
    }
};

KALDREN_GUI_TEST_MAIN(CooldownModalTest)
#include "test_cooldown_modal.moc"
