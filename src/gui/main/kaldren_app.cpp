/*
 * Builds the main window and keeps it running. The constructor creates the flows, the window and
 * its widgets, then starts a 50 ms title pulse and a 2 s drive poll, binds shortcuts, and
 * schedules a first-run check and a start-up audit entry. The life token alive_ ties these
 * together: destroying the window resets it, so work sent through post, channel or start_worker is
 * dropped afterwards, and run() ends the event loop.
 */
#include "gui/main/kaldren_app.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include "core/audit_log.h"
#include "core/constants.h"
#include "gui/flows/backup_flows.h"
#include "gui/flows/drop_flows.h"
#include "gui/flows/intro_flows.h"
#include "gui/flows/operation_flows.h"
#include "gui/flows/record_flows.h"
#include "gui/flows/tray_flow.h"
#include "gui/flows/usb_tool_flows.h"
#include "gui/main/flags.h"
#include "gui/main/main_logic.h"
#include "gui/main/screen_fit.h"
#include "gui/theme/app_theme.h"
#include "gui/theme/canvas.h"
#include "gui/theme/icon.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"
#include "gui/theme/ui_post.h"
#include "gui/theme/workers.h"
#include "usb/bindings.h"

namespace kaldren {

// The flows are created in declaration order; drops_ receives *operations_, so operations_ must
// stay declared before it.
KALDRENApp::KALDRENApp()
    : operations_(std::make_unique<OperationFlows>(*this)),
      drops_(std::make_unique<DropFlows>(*this, *operations_)),
      usb_tools_(std::make_unique<UsbToolFlows>(*this)),
      backups_(std::make_unique<BackupFlows>(*this)),
      records_(std::make_unique<RecordFlows>(*this)),
      intro_(std::make_unique<IntroFlows>(*this)),
      tray_(std::make_unique<TrayFlow>(*this)) {
    install_ui_dispatcher();

    root = new QWidget(nullptr, Qt::Window);
    root->setObjectName(QStringLiteral("KALDRENApp"));
    // With this attribute, closing the window deletes it, which fires the destroyed signal
    // connected below.
    root->setAttribute(Qt::WA_DeleteOnClose);
    // Posted work dies with the window, not with this object.
    connect(root, &QObject::destroyed, this, &KALDRENApp::on_window_destroyed);
    set_colors(root, C.bg);
    root->setWindowTitle(window_title());

    icon_ = _load_icon(root);
    _pulse_t = 0.0;
    _drop_active = false;

    // The widgets must exist before sizing: first_size looks up the "main_content" child, and
    // refresh_usb_list fills the combo built here.
    _build_ui();
    root->resize(first_size());
    refresh_usb_list();

    pulse_timer_ = new QTimer(root);
    pulse_timer_->setTimerType(Qt::PreciseTimer);
    // Each tick adds 0.06 to the phase, so one full sine swing of the title colour takes about 105
    // ticks, roughly 5.2 seconds.
    pulse_timer_->setInterval(50);
    connect(pulse_timer_, &QTimer::timeout, this, &KALDRENApp::_pulse_title);
    pulse_timer_->start();

    // Polls once now, so the dot shows the real state before the first two-second tick.
    _poll_usb_dot();
    dot_timer_ = new QTimer(root);
    dot_timer_->setInterval(2000);
    connect(dot_timer_, &QTimer::timeout, this, &KALDRENApp::_poll_usb_dot);
    dot_timer_->start();

    _bind_shortcuts();
    if (TRAY) _start_tray();

    // Both delayed calls use root as their context, so they are dropped if the window closes
    // first. A failed identifier lookup records an empty identifier.
    QTimer::singleShot(400, root, [this] { _check_first_run(); });
    QTimer::singleShot(600, root, [] {
        std::string usb;
        try {
            usb = load_usb_id().value_or(std::string());
        } catch (...) {
        }
        audit_log("STARTUP", APP_NAME, "OK", usb);
    });
    // The window itself holds the focus at first, so no control shows a
    // focus frame until the user presses Tab.
    root->setFocus(Qt::OtherFocusReason);
    root->show();
}

KALDRENApp::~KALDRENApp() {
    alive_.reset();
    // If the window is already gone the QPointer is null, and deleting null does nothing.
    delete root.data();
    // A worker still running finishes its operation; what it posts is dropped.
    wait_for_workers();
}

QSize KALDRENApp::first_size() const {
    // Example: with 1920 x 800 free, fit_to_screen gives 620 x 752. If the content needs more than
    // 752 px, the width grows to 620 + SCROLL_BAR_WIDTH, still capped by the screen.
    QSize size = fit_to_screen(QSize(620, 920), root->screen());
    // Too short a screen: the sections scroll, and the window is made wider
    // by the scroll bar so that they keep their usual width.
    const QWidget* content = root->findChild<QWidget*>(QStringLiteral("main_content"));
    if (content && size.height() < content->minimumSizeHint().height())
        size.rwidth() =
            fit_to_screen(QSize(620 + SCROLL_BAR_WIDTH, size.height()), root->screen()).width();
    return size;
}

void KALDRENApp::on_window_destroyed() {
    alive_.reset();
}

int KALDRENApp::run() {
    if (!root) return 0;
    // The tray icon (when present) must not keep the program running.
    connect(root, &QObject::destroyed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
    return 0;
}

void KALDRENApp::post(int delay_ms, std::function<void()> fn) {
    post_to_ui(guard_, delay_ms, std::move(fn));
}

UiChannel KALDRENApp::channel() const {
    auto* self = const_cast<KALDRENApp*>(this);
    return UiChannel(guard_, [self](const QString& message, LogLevel level) {
        self->append_console_line(message, level);
    });
}

void KALDRENApp::start_worker(std::function<void(const UiChannel&)> work) {
    // The channel is made here, on the calling thread, and copied into the worker's task.
    kaldren::start_worker([work = std::move(work), ch = channel()] { work(ch); });
}

void KALDRENApp::_on_title_configure() {
    if (!_title_cv) return;
    _title_cv->move_text(_title_item, QPointF(_title_cv->width() - 4, _title_cv->height() / 2),
                         Qt::AlignRight | Qt::AlignVCenter);
}

void KALDRENApp::_pulse_title() {
    _pulse_t += 0.06;
    if (_title_cv) _title_cv->set_fill(_title_item, QColor(pulse_title_colour(_pulse_t)));
}

void KALDRENApp::_bind_shortcuts() {
    const struct {
        QKeySequence keys;
        void (KALDRENApp::*action)();
    } table[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_E), &KALDRENApp::encrypt_data},
        {QKeySequence(Qt::CTRL | Qt::Key_D), &KALDRENApp::decrypt_data},
        {QKeySequence(Qt::CTRL | Qt::Key_A), &KALDRENApp::_open_analysis},
        {QKeySequence(Qt::CTRL | Qt::Key_V), &KALDRENApp::verify_data},
        {QKeySequence(Qt::CTRL | Qt::Key_R), &KALDRENApp::refresh_usb_list},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), &KALDRENApp::show_about},
        {QKeySequence(Qt::Key_F1), &KALDRENApp::show_help},
    };
    for (const auto& row : table) {
        // Each shortcut is window-wide and parented to root, so it works anywhere in the window
        // and goes with it. Its object name takes the form "shortcut_Ctrl+E".
        auto* s = new QShortcut(row.keys, root, nullptr, nullptr, Qt::WindowShortcut);
        s->setObjectName(QStringLiteral("shortcut_") + row.keys.toString());
        connect(s, &QShortcut::activated, this, row.action);
    }
}

}  // namespace kaldren
