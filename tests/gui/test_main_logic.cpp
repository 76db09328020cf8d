// The main window's rules that need no screen.
#include <QTest>

#include <cmath>

#include "gui/main/main_logic.h"
#include "gui/theme/palette.h"
#include "gui_test_env.h"

using namespace kaldren;

class MainLogicTest : public QObject {
    Q_OBJECT
  private slots:
    void title_pulse_colours() {
        QCOMPARE(pulse_title_colour(0.0), QString("#00ddb2"));
        QCOMPARE(pulse_title_colour(M_PI / 2), QString("#00ffcc"));      // accent
        QCOMPARE(pulse_title_colour(3 * M_PI / 2), QString("#00bb99"));  // accent_dim
    }

    void dot_colours() {
        QCOMPARE(present_dot_colour(0.0), QString("#00c344"));
        QCOMPARE(present_dot_colour(M_PI / 6), QString("#00ff44"));
        QCOMPARE(present_dot_colour(M_PI / 2), QString("#008844"));
        QCOMPARE(dot_colour(DotState::Absent, 1.0), QString(C.warning));
        QCOMPARE(dot_colour(DotState::Unbound, 1.0), QString(C.text_dim));
        QCOMPARE(dot_colour(DotState::Present, 0.0), QString("#00c344"));
    }

    void level_and_kind_colours() {
        QCOMPARE(QString(console_level_colour("info")), QString(C.accent));
        QCOMPARE(QString(console_level_colour("success")), QString(C.success));
        QCOMPARE(QString(console_level_colour("warning")), QString(C.warning));
        QCOMPARE(QString(console_level_colour("error")), QString(C.error));
        QCOMPARE(QString(console_level_colour("dim")), QString(C.text_dim));
        QCOMPARE(QString(console_level_colour("other")), QString(C.accent));
        QCOMPARE(QString(toast_colour("success")), QString(C.success));
        QCOMPARE(QString(toast_colour("warning")), QString(C.warning));
        QCOMPARE(QString(toast_colour("error")), QString(C.error));
        QCOMPARE(QString(toast_colour("info")), QString(C.accent));
    }

    void toast_path() {
        const ToastPlacement at = toast_placement(620, 920);
        QCOMPARE(at.x, 135);
        QCOMPARE(at.y_from, 926);
        QCOMPARE(at.y_rest, 854);
        int y = at.y_from, moves = 0;
        while (y > at.y_rest) {
            y = toast_slide_step(y, at.y_rest);
            ++moves;
        }
        QCOMPARE(moves, 8);
        QCOMPARE(toast_slide_step(858, 854), 854);  // never past the resting place
        QCOMPARE(toast_exit_x(at.x, 10), 165);
        QCOMPARE(toast_placement(301, 100).x, 150 - 175);
    }

    void selector_texts() {
        QVERIFY(is_placeholder_selection(""));
        QVERIFY(is_placeholder_selection(NO_DRIVES_TEXT));
        QVERIFY(is_placeholder_selection(QString::fromUtf8("\u2014x")));
        QVERIFY(!is_placeholder_selection("/media/usb"));
        QCOMPARE(short_usb_id("0123456789abcdef0123"), QString::fromUtf8("0123456789ab\u2026"));
        QCOMPARE(ready_line(false), QString("KALDREN v4.0 ready."));
        QCOMPARE(ready_line(true), QString("KALDREN v4.0 ready. [PORTABLE]"));
    }
};

KALDREN_GUI_TEST_MAIN(MainLogicTest)
#include "test_main_logic.moc"
