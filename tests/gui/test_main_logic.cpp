// The main window's rules that need no screen.
#include <QTest>

#include <cmath>

#include "gui/main/main_logic.h"
#include "gui/main/screen_fit.h"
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
        const struct {
            const char* text;
            const char* colour;
        } levels[] = {{"info", C.accent}, {"success", C.success}, {"warning", C.warning},
                      {"error", C.error}, {"dim", C.text_dim},    {"other", C.accent},
                      {"", C.accent},     {"INFO", C.accent}};
        for (const auto& l : levels)
            QCOMPARE(QString(console_level_colour(parse_log_level(l.text))), QString(l.colour));
        const struct {
            const char* text;
            const char* colour;
        } kinds[] = {{"success", C.success}, {"warning", C.warning}, {"error", C.error},
                     {"info", C.accent},     {"strange", C.accent},  {"", C.accent}};
        for (const auto& k : kinds)
            QCOMPARE(QString(toast_colour(parse_alert_kind(k.text))), QString(k.colour));
    }

    void level_and_kind_texts_round_trip() {
        for (LogLevel l :
             {LogLevel::Info, LogLevel::Success, LogLevel::Warning, LogLevel::Error, LogLevel::Dim})
            QCOMPARE(parse_log_level(level_text(l)), l);
        for (AlertKind k :
             {AlertKind::Info, AlertKind::Success, AlertKind::Warning, AlertKind::Error})
            QCOMPARE(parse_alert_kind(kind_text(k)), k);
        QCOMPARE(level_text(LogLevel::Dim), QString("dim"));
        QCOMPARE(kind_text(AlertKind::Warning), QString("warning"));
    }

    void dot_state_texts() {
        QCOMPARE(dot_state_text(DotState::Present), QString("authorised drive connected"));
        QCOMPARE(dot_state_text(DotState::Absent), QString("configured but USB not plugged in"));
        QCOMPARE(dot_state_text(DotState::Unbound), QString("no binding exists yet"));
    }

    void first_size_fits_the_screen() {
        QCOMPARE(fit_to_screen(QSize(620, 920), QRect(0, 0, 1920, 1050)), QSize(620, 920));
        QCOMPARE(fit_to_screen(QSize(620, 920), QRect(0, 24, 1366, 744)),
                 QSize(620, 744 - FRAME_ALLOWANCE_Y));
        QCOMPARE(fit_to_screen(QSize(620, 920), QRect(0, 0, 600, 500)),
                 QSize(600 - FRAME_ALLOWANCE_X, 500 - FRAME_ALLOWANCE_Y));
        QCOMPARE(fit_to_screen(QSize(620, 920), QRect()), QSize(620, 920));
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
