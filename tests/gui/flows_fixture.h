#pragma once
// Shared set-up of the flow tests. Each test gets a fresh HOME, a drive (a
// real tmpfs under /mnt when running as root, else a temporary folder), the
// stand-in services with the flows on them, strict scripted answers (a window
// without a queued answer closes at once and is recorded as unanswered), and
// a cooldown clock of its own: it runs at the wall clock's pace until a
// cooldown window has opened (and shown what it shows), then 100 times
// faster, so that a 5-second cooldown is over in a few hundredths of a second.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "access/cooldown.h"
#include "core/audit_log.h"
#include "gui/dialogs/attempt_limit_dialog.h"
#include "gui/dialogs/cooldown_modal.h"
#include "gui/dialogs/secret_entry.h"
#include "gui/flows/drop_flows.h"
#include "gui/flows/operation_flows.h"
#include "gui/support/fake_services.h"
#include "gui/theme/kal_modal.h"
#include "gui/theme/ui_script.h"
#include "gui/theme/workers.h"
#include "gui_test_env.h"
#include "support/mounts.h"
#include "support/temp_home.h"

namespace kaldren::test {

namespace fs = std::filesystem;

inline const std::string FLOW_USB_ID =
    "5f1c0b8e2a7d4c3b9e6f1a2d3c4b5a6978e1f2d3c4b5a69788796a5b4c3d2e1f";

// The cooldown's clock in the flow tests (any thread).
class CooldownClock {
  public:
    CooldownClock()
        : fake_(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                    .count()),
          last_(std::chrono::steady_clock::now()) {}
    double now() {
        std::lock_guard<std::mutex> lock(m_);
        const auto t = std::chrono::steady_clock::now();
        fake_ += std::chrono::duration<double>(t - last_).count() * speed_;
        last_ = t;
        return fake_;
    }
    // From now on, time runs `speed` times as fast.
    void set_speed(double speed) {
        now();
        std::lock_guard<std::mutex> lock(m_);
        speed_ = speed;
    }

  private:
    std::mutex m_;
    double fake_;
    std::chrono::steady_clock::time_point last_;
    double speed_ = 1.0;
};
inline std::shared_ptr<CooldownClock>& cooldown_clock() {
    static std::shared_ptr<CooldownClock> clock;
    return clock;
}
// Lets a cooldown that is being shown run out quickly.
inline void fast_forward_cooldowns() {
    if (cooldown_clock()) cooldown_clock()->set_speed(100.0);
}

// The alerts with which a worker ends instead of a toast.
inline const QStringList WORKER_ALERTS = {"Encryption Failed", "Decryption Failed",
                                          "Access Blocked", "Decryption Error"};

inline void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}
inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- scripted answers, one per window, in the order the windows open ---------

inline void fill_entry(KalModalBase& m, const char* name, const QString& text) {
    if (auto* e = m.window()->findChild<SecretEntry*>(name)) e->setText(text);
}
// Clicks the named button; a window without it (not the one expected) is
// closed without a value instead, and the test's checks then fail.
inline void press(KalModalBase& m, const char* name) {
    if (auto* b = m.window()->findChild<QAbstractButton*>(name))
        b->click();
    else
        m.close_without_value();
}

// PasswordDialog: the password (and the same again where it is asked twice).
inline void answer_password(const QString& pw) {
    ui_script::answer_modal([pw](KalModalBase& m) {
        fill_entry(m, "pw_entry", pw);
        fill_entry(m, "confirm_entry", pw);
        press(m, "btn_confirm");
    });
}
// AttemptLimitDialog: `n` presses of "+", then CONFIRM.
inline void answer_limit(long long n) {
    ui_script::answer_modal([n](KalModalBase& m) {
        auto* d = dynamic_cast<AttemptLimitDialog*>(&m);
        if (!d) return m.close_without_value();  // not the window expected
        for (long long i = 0; i < n; ++i) d->_inc();
        press(m, "btn_confirm");
    });
}
// AlgorithmDialog: the cell of the cipher.
inline void answer_cipher(int id) {
    ui_script::click(QStringLiteral("cell_%1").arg(id));
}
// DuressDialog: the box checked, the password twice, CONFIRM.
inline void answer_duress(const QString& pw) {
    ui_script::answer_modal([pw](KalModalBase& m) {
        if (auto* box = m.window()->findChild<QCheckBox*>("duress_check")) box->setChecked(true);
        fill_entry(m, "pw_entry", pw);
        fill_entry(m, "confirm_entry", pw);
        press(m, "btn_confirm");
    });
}
// DuressDialog with a decoy file: BROWSE first (the chooser takes the next
// chooser answer, queued here), then as above.
inline void answer_duress(const QString& pw, const QString& decoy) {
    ui_script::answer_chooser({decoy});
    ui_script::answer_modal([pw](KalModalBase& m) {
        if (auto* box = m.window()->findChild<QCheckBox*>("duress_check")) box->setChecked(true);
        press(m, "btn_browse");
        fill_entry(m, "pw_entry", pw);
        fill_entry(m, "confirm_entry", pw);
        press(m, "btn_confirm");
    });
}
// ResetPasswordCreateDialog: the password twice, CREATE.
inline void answer_reset(const QString& pw) {
    ui_script::answer_modal([pw](KalModalBase& m) {
        fill_entry(m, "pw_entry", pw);
        fill_entry(m, "confirm_entry", pw);
        press(m, "btn_create");
    });
}

// What a cooldown window showed when it opened; it is left to close itself.
struct CooldownSeen {
    QString info;
    QString countdown;
    qint64 opened_ms = -1;  // on the test's clock
    qint64 closed_ms = -1;
};

// The stand-in services, with the time at which each console line, toast and
// statistics refresh arrived (milliseconds on the bench's clock).
class ClockedServices : public FakeServices {
  public:
    explicit ClockedServices(const QElapsedTimer& clock) : clock_(clock) {}
    std::vector<qint64> line_ms, toast_ms, refresh_ms;
    std::size_t workers_started = 0;

    void _log(const QString& message, LogLevel level = LogLevel::Info) override {
        const std::size_t before = lines.size();
        FakeServices::_log(message, level);
        if (lines.size() > before) line_ms.push_back(clock_.elapsed());
    }
    void _toast(const QString& message, AlertKind kind, int duration) override {
        FakeServices::_toast(message, kind, duration);
        toast_ms.push_back(clock_.elapsed());
    }
    void _refresh_stats() override {
        FakeServices::_refresh_stats();
        refresh_ms.push_back(clock_.elapsed());
    }
    UiChannel channel() const override {
        auto* self = const_cast<ClockedServices*>(this);
        return UiChannel(guard(), [self](const QString& message, LogLevel level) {
            self->lines.push_back({message, level});
            self->line_ms.push_back(self->clock_.elapsed());
        });
    }
    void start_worker(std::function<void(const UiChannel&)> work) override {
        ++workers_started;
        kaldren::start_worker([work = std::move(work), ch = channel()] { work(ch); });
    }

  private:
    const QElapsedTimer& clock_;
};

// A whole script in one list, answered in order:
//   "pw:TEXT" password dialog   "limit:N" attempt limit   "cipher:N" cipher cell
//   "duress:PW" or "duress:PW:DECOY" duress dialog (DECOY a file on the drive)
//   "reset:PW" reset password   "skip" the skip button of the duress or reset
//   dialog   "file" / "folder" / "encrypt" / "decrypt" that button
//   "cancel" the cancel button   "close" the title bar's ✕   "ok" OK
//   "cooldown" a cooldown window left to close itself
//   "choose:NAME" the next chooser answers the drive's NAME (an absolute
//   path as it is); "choose:" cancels it
inline void script(const std::vector<QString>& steps, const fs::path& drive) {
    const auto on_drive = [&](const QString& name) {
        return name.startsWith(QLatin1Char('/')) ? name : qs(drive / name.toStdString());
    };
    for (const QString& step : steps) {
        const QString arg = step.section(QLatin1Char(':'), 1, -1);
        if (step.startsWith(QLatin1String("pw:")))
            answer_password(arg);
        else if (step.startsWith(QLatin1String("limit:")))
            answer_limit(arg.toLongLong());
        else if (step.startsWith(QLatin1String("cipher:")))
            answer_cipher(arg.toInt());
        else if (step.startsWith(QLatin1String("duress:")) && arg.contains(QLatin1Char(':')))
            answer_duress(arg.section(QLatin1Char(':'), 0, 0),
                          on_drive(arg.section(QLatin1Char(':'), 1, -1)));
        else if (step.startsWith(QLatin1String("duress:")))
            answer_duress(arg);
        else if (step.startsWith(QLatin1String("reset:")))
            answer_reset(arg);
        else if (step == QLatin1String("skip"))
            ui_script::answer_modal([](KalModalBase& m) {
                for (auto* b : m.window()->findChildren<QAbstractButton*>())
                    if (b->objectName().startsWith(QLatin1String("btn_skip"))) return b->click();
                m.close_without_value();
            });
        else if (step.startsWith(QLatin1String("choose:")))
            ui_script::answer_chooser(arg.isEmpty() ? QStringList() : QStringList{on_drive(arg)});
        else if (step == QLatin1String("close"))
            ui_script::dismiss();
        else if (step == QLatin1String("cooldown"))
            ui_script::answer_modal([](KalModalBase&) { fast_forward_cooldowns(); });
        else
            ui_script::click(QStringLiteral("btn_") + step);
    }
}

// ---- the bench ------------------------------------------------------------------

class FlowBench {
    GuiTestHome home_;  // first: every path below lives in it
    QElapsedTimer clock_;

  public:
    FlowBench() {
        clock_.start();
        if (is_root()) {
            mount_ = std::make_unique<TmpfsMount>("64m");
            if (mount_->ok()) drive_ = mount_->path();
        }
        if (drive_.empty()) {
            folder_ = std::make_unique<TempDir>();
            drive_ = folder_->path();
        }
        app.usb_id = FLOW_USB_ID;
        app.usb_path = drive_.string();
        ui_script::reset();
        ui_script::set_strict(true);
        brute_reset_memory();
        cooldown_clock() = std::make_shared<CooldownClock>();
        set_cooldown_clock([clock = cooldown_clock()] { return clock->now(); });
    }
    ~FlowBench() {
        // Workers call into the flows: none may outlive them.
        app.close_window();
        wait_for_workers();
        ui_script::reset();
        set_cooldown_clock({});
        cooldown_clock().reset();
        brute_reset_memory();
    }
    FlowBench(const FlowBench&) = delete;
    FlowBench& operator=(const FlowBench&) = delete;

    qint64 now_ms() const { return clock_.elapsed(); }
    // Whether the drive is a real mounted file system.
    bool real_drive() const { return mount_ && mount_->ok(); }
    const fs::path& drive() const { return drive_; }
    bool remount_drive(bool read_only) { return real_drive() && mount_->remount(read_only); }
    fs::path on_drive(const std::string& name) const { return drive_ / name; }

    // Waits until every worker started has ended and what it posted has
    // run: its progress window closed and its toast or alert shown (both
    // come within 500 ms of its last line).
    bool settle(int timeout_ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (running_workers() > 0 || ops.progress_windows().open_count() > 0) {
            if (t.elapsed() > timeout_ms) return false;
            QTest::qWait(10);
        }
        const auto ended = [this] {
            std::size_t n = app.toasts.size();
            for (const auto& s : ui_script::modals_seen())
                if (s.name == QLatin1String("AlertModal") && WORKER_ALERTS.contains(s.title)) ++n;
            return n;
        };
        t.restart();
        while (ended() < app.workers_started && t.elapsed() < 5000) QTest::qWait(10);
        QTest::qWait(10);
        return true;
    }

    // The cooldown window that opens next: what it showed, and when it
    // opened and closed.
    std::shared_ptr<CooldownSeen> watch_cooldown() {
        auto seen = std::make_shared<CooldownSeen>();
        const QElapsedTimer* clock = &clock_;
        ui_script::answer_modal([seen, clock](KalModalBase& m) {
            auto* c = dynamic_cast<CooldownModal*>(&m);
            if (!c) {
                seen->info = QStringLiteral("(not a cooldown window: ") + m.title() + ')';
                return m.close_without_value();
            }
            seen->info = c->info_text();
            seen->countdown = c->countdown_text();
            fast_forward_cooldowns();
            seen->opened_ms = clock->elapsed();
            QObject::connect(m.window(), &QObject::destroyed,
                             [seen, clock] { seen->closed_ms = clock->elapsed(); });
        });
        return seen;
    }
    // The next window is an alert: OK, and the time it opened.
    std::shared_ptr<qint64> watch_alert() {
        auto at = std::make_shared<qint64>(-1);
        const QElapsedTimer* clock = &clock_;
        ui_script::answer_modal([at, clock](KalModalBase& m) {
            *at = clock->elapsed();
            press(m, "btn_ok");
        });
        return at;
    }

    // The names of the windows that opened, in order.
    static QStringList windows() {
        QStringList out;
        for (const auto& s : ui_script::modals_seen()) out << s.name;
        return out;
    }
    // The alerts, as "kind|title|message".
    static QStringList alerts() {
        QStringList out;
        for (const auto& s : ui_script::modals_seen())
            if (s.name == QLatin1String("AlertModal"))
                out << s.kind + QLatin1Char('|') + s.title + QLatin1Char('|') + s.message;
        return out;
    }
    // Every window had a queued answer and every queued answer was used.
    static QString script_problems() {
        QStringList p;
        for (const auto& s : ui_script::modals_seen()) {
            if (!s.answered) p << s.name + QStringLiteral(" unanswered");
            if (!s.note.isEmpty()) p << s.name + QStringLiteral(": ") + s.note;
        }
        if (ui_script::pending_modal_answers())
            p << QStringLiteral("%1 answers unused").arg(ui_script::pending_modal_answers());
        if (ui_script::pending_chooser_answers())
            p << QStringLiteral("%1 chooser answers unused")
                     .arg(ui_script::pending_chooser_answers());
        return p.join(QStringLiteral("; "));
    }

    // The console as "level|text".
    QStringList console() const {
        QStringList out;
        for (const auto& l : app.lines) out << level_text(l.level) + QLatin1Char('|') + l.text;
        return out;
    }

  private:
    std::unique_ptr<TmpfsMount> mount_;
    std::unique_ptr<TempDir> folder_;
    fs::path drive_;

  public:
    ClockedServices app{clock_};
    OperationFlows ops{app};
    DropFlows drops{app, ops};
};

// The audit lines of one operation, as "RESULT target".
inline QStringList audit_lines(const std::string& operation) {
    QStringList out;
    for (const AuditEntry& e : load_audit_log())
        if (e.operation == operation) out << QString::fromStdString(e.result + " " + e.target);
    return out;
}

}  // namespace kaldren::test
