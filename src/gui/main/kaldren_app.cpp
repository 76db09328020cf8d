#include "gui/main/kaldren_app.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include "core/audit_log.h"
#include "core/constants.h"
#include "gui/main/flags.h"
#include "gui/main/main_logic.h"
#include "gui/main/ui_post.h"
#include "gui/theme/canvas.h"
#include "gui/theme/icon.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"
#include "usb/bindings.h"

namespace kaldren {

KALDRENApp::KALDRENApp() {
    install_ui_dispatcher();

    root = new QWidget(nullptr, Qt::Window);
    root->setObjectName(QStringLiteral("KALDRENApp"));
    root->setAttribute(Qt::WA_DeleteOnClose);
    set_colors(root, C.bg);
    root->setWindowTitle(window_title());
    root->resize(620, 920);

    icon_ = _load_icon(root);
    _pulse_t = 0.0;
    _drop_active = false;
    _tray_icon = nullptr;
    _last_usb_ok = false;

    _build_ui();
    refresh_usb_list();

    pulse_timer_ = new QTimer(root);
    pulse_timer_->setTimerType(Qt::PreciseTimer);
    pulse_timer_->setInterval(50);
    connect(pulse_timer_, &QTimer::timeout, this, &KALDRENApp::_pulse_title);
    pulse_timer_->start();

    _poll_usb_dot();
    dot_timer_ = new QTimer(root);
    dot_timer_->setInterval(2000);
    connect(dot_timer_, &QTimer::timeout, this, &KALDRENApp::_poll_usb_dot);
    dot_timer_->start();

    _bind_shortcuts();
    if (TRAY) _start_tray();

    QTimer::singleShot(400, root, [this] { _check_first_run(); });
    QTimer::singleShot(600, root, [] {
        std::string usb;
        try {
            usb = load_usb_id().value_or(std::string());
        } catch (...) {
        }
        audit_log("STARTUP", APP_NAME, "OK", usb);
    });
    root->show();
}

KALDRENApp::~KALDRENApp() {
    delete root.data();
}

int KALDRENApp::run() {
    if (!root) return 0;
    // The tray icon (when present) must not keep the program running.
    connect(root, &QObject::destroyed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
    return 0;
}

void KALDRENApp::post(int delay_ms, std::function<void()> fn) {
    post_to_ui(ui_guard(), delay_ms, std::move(fn));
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
        auto* s = new QShortcut(row.keys, root, nullptr, nullptr, Qt::WindowShortcut);
        s->setObjectName(QStringLiteral("shortcut_") + row.keys.toString());
        connect(s, &QShortcut::activated, this, row.action);
    }
}

}  // namespace kaldren
