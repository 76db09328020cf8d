// The contract every flow relies on, checked on the stand-in that their
// tests use: worker lines and posted work arrive in order on the interface
// thread, nothing runs after the window has gone, workers are waited for.
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "gui/support/fake_services.h"
#include "gui/theme/workers.h"
#include "gui_test_env.h"

using namespace kaldren;
using test::FakeServices;

class ServicesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { test::quiet_offscreen_warnings(); }

    // The worker mixes log lines with posts of different delays to check the order in which the
    // interface thread receives them.
    void worker_lines_and_posts_arrive_in_order_on_the_interface_thread() {
        FakeServices app;
        std::vector<QString> order;
        bool on_ui = true;
        // The lambda runs on a worker thread and talks to the interface only through the channel.
        app.start_worker([&](const UiChannel& ch) {
            ch.log("first", LogLevel::Success);
            ch.post(0, [&] {
                order.push_back("posted");
                // Records whether every posted function ran on the application's main thread.
                on_ui = on_ui && QThread::currentThread() == qApp->thread();
            });
            ch.log("second", LogLevel::Warning);
            ch.post(30, [&] { order.push_back("late"); });
            ch.post(0, [&] { order.push_back("posted again"); });
        });
        QTRY_COMPARE(order.size(), std::size_t(3));
        // Both posts with no delay run in the order sent, and the one delayed by 30 ms runs after
        // them although it was sent between them.
        QCOMPARE(order, (std::vector<QString>{"posted", "posted again", "late"}));
        QVERIFY(on_ui);
        // Log lines keep their order and their levels.
        QCOMPARE(app.texts(), QStringList({"first", "second"}));
        QCOMPARE(app.lines[1].level, LogLevel::Warning);
        QCOMPARE(app.ran_post_delays, (std::vector<int>{}));  // channel posts are not app.post
        app.post(40, [] {});
        app.post(0, [] {});
        // Direct posts are recorded by delay in the order they ran: the post with 0 ms runs before
        // the one with 40 ms, which was sent first.
        QTRY_COMPARE(app.ran_post_delays, (std::vector<int>{0, 40}));
    }

    void nothing_runs_after_the_window_has_gone() {
        FakeServices app;
        std::atomic<bool> go{false}, saw_alive{true};
        int ran = 0;
        app.start_worker([&](const UiChannel& ch) {
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ch.log("too late");
            ch.post(0, [&] { ++ran; });
            saw_alive = ch.alive();
        });
        // A post delayed by 20 ms is queued before the close and must never run.
        app.post(20, [&] { ++ran; });
        app.close_window();
        QCOMPARE(app.parent_widget(), nullptr);
        // Releases the worker only after the window has gone.
        go = true;
        // Blocks until the worker has returned, so saw_alive and the queued post are settled.
        wait_for_workers();
        // 40 ms is longer than the 20-ms delay, so a post that would still run has had time to.
        QTest::qWait(40);
        QCOMPARE(ran, 0);
        QVERIFY(!saw_alive);
        QVERIFY(app.lines.empty());
        // Even a log line from the interface thread is dropped once the window has gone.
        app._log("on the interface thread, also dropped");
        QVERIFY(app.lines.empty());
    }

    void workers_are_waited_for_and_a_failing_one_ends_alone() {
        std::atomic<int> done{0};
        {
            FakeServices app;
            app.start_worker([&](const UiChannel&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ++done;
            });
            // The worker that throws ends by itself; the other two still run to completion.
            app.start_worker([](const UiChannel&) { throw std::runtime_error("boom"); });
            app.start_worker([&](const UiChannel&) { ++done; });
        }  // the fake's end waits, like the window's
        // The destructor waited for the 100-ms sleeper, so both workers that do not throw have
        // counted.
        QCOMPARE(done.load(), 2);
        QCOMPARE(running_workers(), std::size_t(0));
    }

    void guards_answer_from_their_fields() {
        FakeServices app;
        // With no usb_id set the guard answers nullopt.
        QCOMPARE(app._require_usb(), std::nullopt);
        app.usb_id = "ab";
        app.usb_path = "/media/key";
        QCOMPARE(app._require_usb(), std::optional<std::string>("ab"));
        QCOMPARE(app._require_usb_path(), std::optional<std::string>("/media/key"));
        // Every call is counted, including the first one that answered nullopt, so the USB guard
        // counts 2 and the path guard 1.
        QCOMPARE(app.require_usb_calls, 2);
        QCOMPARE(app.require_usb_path_calls, 1);
        app._toast("done", AlertKind::Error, 100);
        QCOMPARE(app.toasts.back().kind, AlertKind::Error);
        // A toast leaves the window open and visible.
        QVERIFY(app.parent_widget()->isVisible());
    }
};

KALDREN_GUI_TEST_MAIN(ServicesTest)
#include "test_services.moc"
