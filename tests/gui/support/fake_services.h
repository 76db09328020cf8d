#pragma once
// A stand-in for the main window's services, for tests of flows and windows
// that need them. It records what the code under test asked for and answers
// the guards from its fields; posting and workers are the real mechanisms
// (work is posted to the interface thread and runs there, workers are real
// threads), so ordering and the "dropped once the window is gone" rule hold
// as in the program. Modal windows opened over parent_widget() are real
// windows: answer them with ui_script.
//
//   FakeServices app;
//   app.usb_id = "ab12...";                    // what _require_usb yields
//   OperationFlows flows(app);
//   ui_script::click("btn_cancel");
//   flows.encrypt_data();
//   QCOMPARE(app.lines.back().text, "Encryption cancelled.");
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/main/services.h"

namespace kaldren::test {

class FakeServices : public AppServices {
  public:
    // Creates the parent window (shown, so modals over it can take the focus).
    FakeServices();
    // Closes the window, then waits for the workers still running.
    ~FakeServices() override;

    struct Line {
        QString text;
        LogLevel level;
    };
    struct Toast {
        QString text;
        AlertKind kind;
        int duration;
    };

    // ---- what the code under test did (interface thread) -----------------
    std::vector<Line> lines;  // console lines, in order of arrival
    std::vector<Toast> toasts;
    int stats_refreshes = 0;
    int usb_list_refreshes = 0;
    int require_usb_calls = 0;
    int require_usb_path_calls = 0;
    std::vector<int> ran_post_delays;  // delay of each posted work that ran, in order

    // ---- answers of the guards ----------------------------------------------
    std::optional<std::string> usb_id;    // _require_usb
    std::optional<std::string> usb_path;  // _require_usb_path

    // The console texts only.
    QStringList texts() const;
    // What closing the main window does: posted work is dropped from now
    // on, and parent_widget() is null.
    void close_window();
    bool window_open() const { return !alive_.expired(); }

    // AppServices
    void _log(const QString& message, LogLevel level = LogLevel::Info) override;
    void _toast(const QString& message, AlertKind kind = AlertKind::Success,
                int duration = 3200) override;
    std::optional<std::string> _require_usb() override;
    std::optional<std::string> _require_usb_path() override;
    void _refresh_stats() override;
    void refresh_usb_list() override;
    void post(int delay_ms, std::function<void()> fn) override;
    void start_worker(std::function<void(const UiChannel&)> work) override;
    UiChannel channel() const override;
    QWidget* parent_widget() const override { return window_.data(); }

  protected:
    // The window's life token (what channel() hands to workers).
    UiGuard guard() const { return alive_; }

  private:
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    const std::weak_ptr<void> alive_ = life_;
    QPointer<QWidget> window_;
};

}  // namespace kaldren::test
