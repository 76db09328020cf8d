// The progress window: its arithmetic (without a screen), its widgets, and
// reports from worker threads while it is open, after it has closed and after
// the object is gone.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QWindow>

#include <atomic>
#include <memory>
#include <thread>

#include "gui/dialogs/progress_modal.h"
#include "gui/dialogs/progress_tracker.h"
#include "gui/theme/canvas.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_post.h"
#include "gui_test_env.h"

using namespace kaldren;

namespace {

// Every clock reading in these tests is this fixed base plus an offset, so elapsed times come out
// as small whole numbers such as T0 + 10 giving 0:10.
constexpr double T0 = 1'700'000'000.0;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// A clock the test sets; read from worker threads and the interface thread.
struct FakeClock {
    // The value is atomic because the test thread stores to it while a reporting thread may be
    // calling the returned clock at the same moment.
    std::atomic<double> now{T0};
    ProgressModal::Clock fn() {
        // The lambda captures this, so the FakeClock must outlive every modal given the clock;
        // each test declares the clock before the modal, so the modal is destroyed first.
        return [this] { return now.load(); };
    }
};

QLabel* child_label(const ProgressModal& p, const char* name) {
    // Looks the label up by object name anywhere under the modal's window, and returns null when
    // no child has that name.
    return p.window()->findChild<QLabel*>(QLatin1String(name));
}
QString text_of(const ProgressModal& p, const char* name) {
    QLabel* l = child_label(p, name);
    // A missing label turns into a readable placeholder, so the comparison fails with the label's
    // name instead of dereferencing null.
    return l ? l->text() : QString("<missing %1>").arg(name);
}

// Reports from a thread of its own, as a worker sends them.
void report_from_thread(const ProgressFeed& feed, long long done, long long total,
                        const std::string& name = {}) {
    // The capture by reference is sound because join returns before the function does, and it
    // returns only after feed itself has returned; work that feed posts to the interface thread
    // may still be queued, which is why the checks use QTRY_.
    std::thread([&] { feed(done, total, name); }).join();
}

}  // namespace

class ProgressModalTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;

  private slots:
    // Runs once, before any test creates a modal or a feed.
    void initTestCase() {
        test::quiet_offscreen_warnings();
        install_ui_dispatcher();
    }

    // --- arithmetic, without widgets -----------------------------------------

    void bar_and_percentage_data() {
        // Each row gives the inputs done, total and bar width, then the expected whole percent,
        // fill width, x of the percent text, whether that text sits inside the fill, and whether
        // the frame counts as complete.
        QTest::addColumn<qlonglong>("done");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("pct");
        QTest::addColumn<double>("fill");
        QTest::addColumn<double>("text_x");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<bool>("complete");
        // 5 % of 500 px: a 25-px fill, the text beside it at 25 + 20.
        QTest::newRow("5% of 500") << 1LL << 20LL << 500.0 << 5 << 25.0 << 45.0 << false << false;
        // 1 / 3 of 300 px is a 100-px fill, wider than 40, so the text sits inside it, centred at
        // 100 / 2 = 50; the percent is cut from 33.3 to 33.
        QTest::newRow("one of three")
            << 1LL << 3LL << 300.0 << 33 << 100.0 << 50.0 << true << false;
        // Cut off, never rounded; and exact where floating point gives 28.99…
        QTest::newRow("two of three")
            << 2LL << 3LL << 300.0 << 66 << 200.0 << 100.0 << true << false;
        // The fill of 29 px is not wider than 40, so the text goes beside it at 29 + 20 = 49.
        QTest::newRow("29 of 100")
            << 29LL << 100LL << 100.0 << 29 << 29.0 << 49.0 << false << false;
        // Nothing done gives a 0 fill and 0%, while the stage already names file 1 of 1.
        QTest::newRow("nothing yet") << 0LL << 1LL << 498.0 << 0 << 0.0 << 24.0 << false << false;
        // 2 / 25 is 8% and a 40-px fill; the text moves inside only when the fill is wider than
        // 40, so it stays beside it at 40 + 20 = 60.
        QTest::newRow("fill of exactly 40 stays beside")
            << 2LL << 25LL << 500.0 << 8 << 40.0 << 60.0 << false << false;
        // The percent is capped at 100 and the fill at the full 498 px, with the text centred at
        // 249; the frame is complete.
        QTest::newRow("more done than total")
            << 7LL << 6LL << 498.0 << 100 << 498.0 << 249.0 << true << true;
        // A width of 0 is treated as 500, so half done fills 250 px and the text is centred at
        // 125.
        QTest::newRow("unmeasured bar counts as 500")
            << 1LL << 2LL << 0.0 << 50 << 250.0 << 125.0 << true << false;
    }
    // Runs once per data row, each time with a fresh tracker.
    void bar_and_percentage() {
        QFETCH(qlonglong, done);
        QFETCH(qlonglong, total);
        QFETCH(double, width);
        QFETCH(int, pct);
        QFETCH(double, fill);
        QFETCH(double, text_x);
        QFETCH(bool, inside);
        QFETCH(bool, complete);
        ProgressTracker t;
        // The arguments are done, total, file name, bar width, current time and start time; now
        // equals the start, so no time has passed.
        const ProgressFrame f = t.update(done, total, "x", width, T0, T0);
        QVERIFY(f.counted);
        QCOMPARE(f.percent, pct);
        QCOMPARE(f.percent_text, std::to_string(pct) + "%");
        QCOMPARE(f.fill, fill);
        QCOMPARE(f.text_x, text_x);
        QCOMPARE(f.text_inside, inside);
        QCOMPARE(f.complete, complete);
        // The stage names done + 1 because it counts the file now in progress; e.g. 1 of 20 reads
        // "Processing file 2 of 20".
        QCOMPARE(QString::fromStdString(f.stage),
                 complete ? u8("\u2713  Complete")
                          : QString("Processing file %1 of %2").arg(done + 1).arg(total));
    }

    void one_file_from_start_to_complete() {
        ProgressTracker t;
        // A report at done 0 still shows the file, the stage and a time line of 0:00 with no
        // estimate.
        ProgressFrame f = t.update(0, 1, "report.pdf", 498, T0, T0);
        QCOMPARE(QString::fromStdString(f.file_line), u8("\u25B6  report.pdf"));
        QCOMPARE(f.stage, std::string("Processing file 1 of 1"));
        QCOMPARE(QString::fromStdString(f.count), u8("0 / 1  \u00B7  0%"));
        QCOMPARE(QString::fromStdString(*f.time), u8("\u23F1 0:00"));
        // Each named report adds a log line, even one that arrives before anything is done.
        QCOMPARE(QString::fromStdString(f.log_line), u8("  \u2713  report.pdf"));
        QVERIFY(!f.log_summary);

        // 3.5 s later, with no name: the file line falls back to "Finalizing…", and 3.5 s is shown
        // cut to 0:03.
        f = t.update(1, 1, "", 498, T0 + 3.5, T0);
        QCOMPARE(QString::fromStdString(f.file_line), u8("Finalizing\u2026"));
        QVERIFY(f.complete);
        QCOMPARE(f.fill, 498.0);
        QCOMPARE(QString::fromStdString(f.stage), u8("\u2713  Complete"));
        QCOMPARE(QString::fromStdString(f.count), u8("1 / 1  \u00B7  100%"));
        // Once complete, "done" takes the place of the estimate.
        QCOMPARE(QString::fromStdString(*f.time), u8("\u23F1 0:03  \u00B7  done"));
        QVERIFY(f.log_line.empty());  // no name, no log line
        // A complete report with a name logs it in the summary style.
        QVERIFY(t.update(3, 3, "last", 498, T0 + 4, T0).log_summary);
    }

    void empty_folder_report_changes_only_the_file_line() {
        ProgressTracker t;
        // A total of 0 with no start time gives an uncounted frame: only the file line changes,
        // and there is neither a time line nor a log line.
        const ProgressFrame f = t.update(0, 0, "", 498, T0, std::nullopt);
        QVERIFY(!f.counted);
        QCOMPARE(QString::fromStdString(f.file_line), u8("Finalizing\u2026"));
        QVERIFY(!f.time);
        QVERIFY(f.log_line.empty());
    }

    void elapsed_and_estimate_then_refresh() {
        ProgressTracker t;
        t.update(0, 6, "a", 498, T0, T0);
        // 2 of 6 done in 10 s is 5 s a file, so the 4 files left give an estimate of 20 s.
        const ProgressFrame f = t.update(2, 6, "b", 498, T0 + 10, T0);
        QCOMPARE(QString::fromStdString(*f.time), u8("\u23F1 0:10  \u00B7  ETA 0:20"));
        // One second later the elapsed part moves, the estimate stays.
        QCOMPARE(QString::fromStdString(t.tick(T0 + 11, T0)), u8("\u23F1 0:11  \u00B7  ETA 0:20"));
        // 75.9 s is cut to 75 s and shown as 1:15, while the estimate computed at the last report
        // stays 0:20.
        QCOMPARE(QString::fromStdString(t.tick(T0 + 75.9, T0)),
                 u8("\u23F1 1:15  \u00B7  ETA 0:20"));

        // Without anything done there is no estimate to keep.
        ProgressTracker fresh;
        // A report with 0 done gives no rate, so later ticks show the elapsed part alone.
        fresh.update(0, 4, "a", 498, T0, T0);
        QCOMPARE(QString::fromStdString(fresh.tick(T0 + 5, T0)), u8("\u23F1 0:05"));
        // A finished operation keeps "done" and its final time.
        fresh.update(4, 4, "", 498, T0 + 6, T0);
        // The final 6 s stays frozen after completion although the tick comes at 7 s.
        QCOMPARE(QString::fromStdString(fresh.tick(T0 + 7, T0)), u8("\u23F1 0:06  \u00B7  done"));
        // A clock set back shows no negative time.
        QCOMPARE(QString::fromStdString(progress_elapsed_text(-3)), u8("\u23F1 0:00"));
    }

    void throughput_keeps_the_last_eight_samples() {
        ProgressTracker t;
        double now = T0;
        long long done = 0;
        ProgressFrame f = t.update(done, 1000, "a", 498, now, T0);
        // A sample needs an earlier report to compare against, so the first report adds none.
        QCOMPARE(t.sample_count(), 0u);  // the first report has nothing to compare with
        QVERIFY(f.speed.empty());
        // A report whose count has not grown also adds no sample and shows no speed.
        f = t.update(done, 1000, "a", 498, now + 1, T0);  // the count did not grow
        QCOMPARE(t.sample_count(), 0u);
        QVERIFY(f.speed.empty());
        now += 1;
        // Nine samples of 1 … 9 files per second; the first one drops out.
        for (int rate = 1; rate <= 9; ++rate) {
            // Each pass adds rate files over 1 s, which gives one sample per pass.
            done += rate;
            now += 1;
            f = t.update(done, 1000, "a", 498, now, T0);
        }
        QCOMPARE(t.sample_count(), 8u);
        // Only 8 samples are kept, so rate 1 has dropped out and the average is (2 + 3 + … + 9) /
        // 8 = 44 / 8 = 5.5.
        QCOMPARE(t.average_rate(), 5.5);
        QCOMPARE(QString::fromStdString(f.speed), u8("\u26A1 5.5 files/s"));
        // A report at the same instant gives no sample (no division by zero).
        t.update(done + 5, 1000, "a", 498, now, T0);
        // The average is unchanged because the report at the same instant was skipped.
        QCOMPARE(t.average_rate(), 5.5);
        // Two per three seconds, to one decimal.
        ProgressTracker slow;
        slow.update(0, 10, "a", 498, T0, T0);
        // 2 files in 3 s is 0.666… files/s, shown as 0.7.
        QCOMPARE(QString::fromStdString(slow.update(2, 10, "b", 498, T0 + 3, T0).speed),
                 u8("\u26A1 0.7 files/s"));
    }

    // --- the window ----------------------------------------------------------

    void window_shape_and_first_state() {
        QWidget parent;
        // Odd sizes make the centring arithmetic below use integer halves.
        parent.setGeometry(60, 70, 449, 834);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The parent's area in screen coordinates is what the modal centres on.
        const QRect area(parent.mapToGlobal(QPoint(0, 0)), parent.size());
        ProgressModal p(&parent, "ENCRYPTING FILE");
        QWidget* w = p.window();
        QCOMPARE(w->objectName(), QString("ProgressModal"));
        QCOMPARE(w->size(), QSize(540, 360));
        // Centred with integer halves: x = 449 / 2 − 270 = 224 − 270, which is 46 px left of the
        // parent's edge, and y = 834 / 2 − 180 = 237.
        QCOMPARE(w->pos(), QPoint(area.x() + 449 / 2 - 270, area.y() + 834 / 2 - 180));
        QCOMPARE(w->windowType(), Qt::Dialog);
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        // The window is transient for the parent's native window, so it stays tied to the main
        // window.
        QCOMPARE(w->windowHandle()->transientParent(), parent.windowHandle());
        // The inner frame is inset by 1 px on every side, so the window's own border_hi colour
        // shows as a 1-px edge.
        QCOMPARE(w->findChild<QFrame*>("modal_inner")->geometry(), QRect(1, 1, 538, 358));
        QCOMPARE(w->palette().color(QPalette::Window), QColor(C.border_hi));
        QCOMPARE(w->findChild<QFrame*>("progress_titlebar")->height(), 32);
        QCOMPARE(w->findChild<QLabel*>("modal_caption")->text(),
                 u8("\u2014 Operation in Progress"));
        QVERIFY(w->findChildren<QPushButton*>().isEmpty());  // no close button, nothing to press

        QCOMPARE(text_of(p, "progress_verb"), QString("ENCRYPTING FILE"));
        QCOMPARE(text_of(p, "progress_stage"), u8("Initializing\u2026"));
        // The spinner starts on its first frame, index 0.
        QCOMPARE(text_of(p, "progress_spinner"), u8("\u280B"));
        for (const char* empty :
             {"progress_file", "progress_count", "progress_time", "progress_speed"})
            QCOMPARE(text_of(p, empty), QString());
        Canvas* bar = p.bar();
        QCOMPARE(bar->height(), 22);
        // Before any report the fill rectangle runs from (0, 0) to (0, 22): full bar height, no
        // width.
        QCOMPARE(bar->item(p.fill_item())->points, (QVector<QPointF>{{0, 0}, {0, 22}}));
        QCOMPARE(bar->item(p.percent_item())->text, QString("0%"));
        // The percent text starts at x 0 and at y 11, half the 22-px bar height.
        QCOMPARE(bar->item(p.percent_item())->points.front(), QPointF(0, 11));
        QCOMPARE(bar->item(p.percent_item())->fill, QColor(C.bg));

        // The window manager's close request changes nothing.
        w->close();
        QVERIFY(w->isVisible());
        QVERIFY(!p.is_done());
        // A modal without a parent and without a verb shows "PROCESSING"; the temporary is
        // destroyed at the end of the statement.
        QCOMPARE(ProgressModal(nullptr).window()->findChild<QLabel*>("progress_verb")->text(),
                 QString("PROCESSING"));
    }

    void worker_reports_reach_the_widgets() {
        FakeClock clock;
        ProgressModal p(nullptr, "DECRYPTING FOLDER", clock.fn());
        // Widening the window to 542 gives a 500-px bar, so the bar is 42 px narrower than the
        // window.
        p.window()->resize(542, 360);  // a bar of exactly 500 pixels
        const ProgressFeed feed = p.feed();

        // 1 of 20 is 5%: a 25-px fill with the text beside it at 25 + 20 = 45, as in the
        // arithmetic rows.
        report_from_thread(feed, 1, 20, "photo.jpg");
        // The start time is written by the reporting thread before it posts.
        QCOMPARE(p.start_time(), std::optional<double>(T0));
        // The widgets change only once the posted update has run on the interface thread, hence
        // the retrying check.
        QTRY_COMPARE(text_of(p, "progress_file"), u8("\u25B6  photo.jpg"));
        QCOMPARE(p.bar()->width(), 500);
        const Canvas::Item* fill = p.bar()->item(p.fill_item());
        QCOMPARE(fill->points, (QVector<QPointF>{{0, 0}, {25, 22}}));
        QCOMPARE(fill->fill, QColor(C.accent));
        const Canvas::Item* pct = p.bar()->item(p.percent_item());
        QCOMPARE(pct->text, QString("5%"));
        QCOMPARE(pct->points.front(), QPointF(45, 11));
        // Text beside the fill is drawn in text_mid; text inside the fill uses bg, as the later
        // check shows.
        QCOMPARE(pct->fill, QColor(C.text_mid));
        QCOMPARE(text_of(p, "progress_stage"), QString("Processing file 2 of 20"));
        QCOMPARE(text_of(p, "progress_count"), u8("1 / 20  \u00B7  5%"));
        // The estimate is 0:00 because no time has passed on the fake clock yet.
        QCOMPARE(text_of(p, "progress_time"), u8("\u23F1 0:00  \u00B7  ETA 0:00"));
        QCOMPARE(p.bar()->accessibleDescription(), QString("5%"));

        clock.now = T0 + 2;
        // Two seconds later every file is done and no name is given.
        report_from_thread(feed, 20, 20);
        QTRY_COMPARE(text_of(p, "progress_stage"), u8("\u2713  Complete"));
        QCOMPARE(text_of(p, "progress_file"), u8("Finalizing\u2026"));
        QCOMPARE(fill->points.back(), QPointF(500, 22));
        QCOMPARE(fill->fill, QColor(C.success));
        QCOMPARE(pct->points.front(), QPointF(250, 11));
        QCOMPARE(pct->fill, QColor(C.bg));
        QCOMPARE(text_of(p, "progress_time"), u8("\u23F1 0:02  \u00B7  done"));
        // From 1 to 20 done in 2 s is 19 / 2 = 9.5 files per second.
        QCOMPARE(text_of(p, "progress_speed"), u8("\u26A1 9.5 files/s"));
        p.close();
    }

    void reports_apply_in_order() {
        ProgressModal p(nullptr);
        const ProgressFeed feed = p.feed();
        std::thread worker([feed] {
            // 200 reports come from one worker thread, each naming its own file, so their order on
            // the interface thread can be checked.
            for (int i = 0; i < 200; ++i) feed(i, 200, "f" + std::to_string(i));
        });
        worker.join();
        auto* log = p.window()->findChild<QPlainTextEdit*>("progress_log");
        // Every report carries a name, so each adds one log block; the retry waits until all 200
        // posted updates have run.
        QTRY_COMPARE(log->document()->blockCount(), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(log->document()->findBlockByNumber(i).text(), u8("  \u2713  f%1").arg(i));
        // The last report was 199 of 200, so the percent is cut to 99.
        QCOMPARE(text_of(p, "progress_count"), u8("199 / 200  \u00B7  99%"));
    }

    void empty_folder_starts_no_clock() {
        ProgressModal p(nullptr);
        report_from_thread(p.feed(), 0, 0);
        QTRY_COMPARE(text_of(p, "progress_file"), u8("Finalizing\u2026"));
        // An uncounted report leaves the stage, the percent and the fill as they were at the
        // start.
        QCOMPARE(text_of(p, "progress_stage"), u8("Initializing\u2026"));
        QCOMPARE(p.bar()->item(p.percent_item())->text, QString("0%"));
        QCOMPARE(p.bar()->item(p.fill_item())->points.back(), QPointF(0, 22));
        QCOMPARE(p.start_time(), std::nullopt);
        // After 50 ms the time line is still empty, so the report started no refresh.
        QTest::qWait(50);
        QCOMPARE(text_of(p, "progress_time"), QString());
    }

    void log_styles() {
        ProgressModal p(nullptr);
        // These calls apply the updates directly on the interface thread, without going through
        // the feed.
        p._do_update(0, 2, "first.txt");
        // A complete report that carries a name is logged in the summary style.
        p._do_update(2, 2, "last.txt");
        auto* log = p.window()->findChild<QPlainTextEdit*>("progress_log");
        // Each log entry is its own block, so the plain text joins them with a newline.
        QCOMPARE(log->toPlainText(), u8("  \u2713  first.txt\n  \u2713  last.txt"));
        QVERIFY(log->isReadOnly());
        QCOMPARE(log->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(log->font().pointSize(), 8);
        const QTextCharFormat done =
            log->document()->findBlockByNumber(0).begin().fragment().charFormat();
        const QTextCharFormat summary =
            log->document()->findBlockByNumber(1).begin().fragment().charFormat();
        // Ordinary entries are success-coloured and not bold; the summary entry below is
        // accent-coloured and bold.
        QCOMPARE(done.foreground().color(), QColor(C.success));
        QVERIFY(done.fontWeight() != QFont::Bold);
        QCOMPARE(summary.foreground().color(), QColor(C.accent));
        QCOMPARE(summary.fontWeight(), int(QFont::Bold));
        QCOMPARE(log->palette().color(QPalette::Base), QColor(C.surface));
        QCOMPARE(log->palette().color(QPalette::Text), QColor(C.text_dim));
    }

    void time_line_refreshes_every_second() {
        FakeClock clock;
        ProgressModal p(nullptr, "ENCRYPTING FOLDER", clock.fn());
        const ProgressFeed feed = p.feed();
        // This first report starts the refresh that runs about once a second.
        report_from_thread(feed, 0, 6, "a");
        clock.now = T0 + 10;
        report_from_thread(feed, 2, 6, "b");
        QTRY_COMPARE(text_of(p, "progress_time"), u8("\u23F1 0:10  \u00B7  ETA 0:20"));
        // The clock moves without a new report, so only the refresh can change the elapsed part
        // from 0:10 to 0:11.
        clock.now = T0 + 11;
        // The refresh armed by the first report comes about a second later.
        QTRY_COMPARE_WITH_TIMEOUT(text_of(p, "progress_time"), u8("\u23F1 0:11  \u00B7  ETA 0:20"),
                                  5000);
        p.close();
    }

    void spinner_turns_and_wraps() {
        ProgressModal p(nullptr);
        QCOMPARE(p.spin_index(), 0);
        // The spinner's own timer advances it, every 80 ms.
        QTRY_VERIFY(p.spin_index() > 0);  // runs by itself every 80 ms
        while (p.spin_index() != 9) p._spin();
        QCOMPARE(text_of(p, "progress_spinner"), u8("\u280F"));
        // One more step wraps from 9 back to 0 and its first frame.
        p._spin();
        QCOMPARE(p.spin_index(), 0);
        QCOMPARE(text_of(p, "progress_spinner"), u8("\u280B"));
        // Closing stops the spinner, so a manual step and 200 ms of waiting leave the index
        // unchanged.
        p.close();
        const int stopped = p.spin_index();
        p._spin();
        QTest::qWait(200);
        QCOMPARE(p.spin_index(), stopped);
    }

    void close_twice_and_reports_after_closing() {
        QLineEdit parent;
        parent.show();
        parent.activateWindow();
        parent.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&parent));
        FakeClock clock;
        // Held in a unique_ptr so the object can be destroyed in the middle of the test while the
        // feed is still held.
        auto p = std::make_unique<ProgressModal>(&parent, "CREATING BACKUP", clock.fn());
        // The QPointer turns null once the window is deleted, which is what the retrying check
        // below waits for.
        QPointer<QWidget> w = p->window();
        const ProgressFeed feed = p->feed();
        report_from_thread(feed, 1, 4, "one");
        QTRY_COMPARE(text_of(*p, "progress_count"), u8("1 / 4  \u00B7  25%"));

        // A report posted before the close and still queued is dropped too.
        std::thread([feed] { feed(2, 4, "queued"); }).join();
        p->close();
        QVERIFY(p->is_done());
        QVERIFY(!w->isVisible());  // the input is free again at once
        p->close();                // nothing happens the second time
        QTRY_VERIFY(!w);           // destroyed by the event loop
        // Closing hands the focus back to the line edit that held it before.
        QTRY_COMPARE(QApplication::focusWidget(), &parent);

        // Reports after the close, from a worker still running: harmless.
        report_from_thread(feed, 3, 4, "late");
        QTest::qWait(30);
        // Neither a refresh tick nor a stray direct update changes anything after the close.
        p->_tick();
        p->_do_update(4, 4, "late");  // a stray posted report
        // The time line is still the one from the report of 1 of 4 at T0, so the queued report,
        // the late reports, the tick and the stray update were all ignored.
        QCOMPARE(QString::fromStdString(p->tracker().time_line()),
                 u8("\u23F1 0:00  \u00B7  ETA 0:00"));

        // And after the object itself is gone.
        p.reset();
        report_from_thread(feed, 4, 4, "gone");
        QTest::qWait(30);
        ProgressFeed().update(1, 1);  // an empty handle does nothing
    }

    void destroyed_with_its_parent() {
        auto parent = std::make_unique<QWidget>();
        parent->show();
        ProgressModal p(parent.get());
        const ProgressFeed feed = p.feed();
        // Destroying the parent also destroys the modal's window, which is its child.
        parent.reset();  // the main window goes first
        // The modal sees its window has gone: window() returns null and the modal counts as done.
        QVERIFY(!p.window());
        QVERIFY(p.is_done());
        // A report and a close after the window has gone change nothing.
        report_from_thread(feed, 1, 2, "late");
        QTest::qWait(30);
        p.close();
    }

    void fade_in_reaches_full_opacity() {
        ProgressModal p(nullptr);
        // The window fades in by itself until its opacity reaches 1.0.
        QTRY_COMPARE(p.window()->windowOpacity(), 1.0);
        p.close();
        p._fade_in(2);  // a late step on a closed window does nothing
    }
};

KALDREN_GUI_TEST_MAIN(ProgressModalTest)
#include "test_progress_modal.moc"
