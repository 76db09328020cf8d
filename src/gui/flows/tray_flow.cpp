#include "gui/flows/tray_flow.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <exception>

#include "core/constants.h"
#include "gui/main/flags.h"
#include "gui/main/services.h"
#include "gui/tray/tray_click_filter.h"
#include "gui/tray/tray_image.h"
#include "gui/tray/tray_poll.h"

namespace kaldren {

namespace {

QIcon tray_image_icon(bool connected) {
    return QIcon(QPixmap::fromImage(_make_tray_icon_image(connected)));
}

// `fn` wrapped so that it does nothing once the flow (whose life token this
// is) is gone. Workers take the token when they start and never touch the
// flow itself.
std::function<void()> while_alive(std::weak_ptr<int> life, std::function<void()> fn) {
    return [life = std::move(life), fn = std::move(fn)] {
        if (!life.expired()) fn();
    };
}

}  // namespace

TrayFlow::TrayFlow(AppServices& app) : TrayFlow(app, Options{}) {}

TrayFlow::TrayFlow(AppServices& app, Options options)
    : app_(app), options_(std::move(options)), stop_(std::make_shared<PollStop>()) {}

TrayFlow::~TrayFlow() {
    stop_poll();
    click_filter_.reset();
    // Normally gone with the main window already; otherwise their actions
    // must not outlive this object.
    delete _tray_icon.data();
    delete menu_.data();
}

QSystemTrayIcon* TrayFlow::tray_icon() const {
    return _tray_icon;
}

void TrayFlow::stop_poll() {
    stop_->stop();
}

void TrayFlow::_start_tray() {
    if (!TRAY || _tray_icon || stop_->stopped()) return;
    QWidget* window = app_.parent_widget();
    if (!window) return;
    try {
        const QString name = QString::fromLatin1(APP_NAME.data(), APP_NAME.size());
        // Both belong to the main window and go with it.
        auto* menu = new QMenu(window);
        menu_ = menu;
        menu->setObjectName(QStringLiteral("tray_menu"));
        QAction* open = menu->addAction(QStringLiteral("Open KALDREN"), [this] { _tray_open(); });
        menu->addAction(QStringLiteral("USB Status"), [this] { _tray_usb_status(); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Quit"), [this] { _tray_quit(); });
        menu->setDefaultAction(open);

        auto* icon = new QSystemTrayIcon(tray_image_icon(false), window);
        icon->setObjectName(name);
        icon->setToolTip(name);
        icon->setContextMenu(menu);
        QObject::connect(
            icon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    _tray_open();
            });
        _tray_icon = icon;
        shown_ok_ = false;
        icon->show();
        // The icon answers the pointer also while a pop-up window is open.
        click_filter_ = std::make_unique<TrayClickFilter>(icon, [this] { _tray_open(); });

        // The poll ends with the window: its destructor waits for workers.
        std::shared_ptr<PollStop> stop = stop_;
        QObject::connect(window, &QObject::destroyed, [stop] { stop->stop(); });
        const auto interval = options_.interval;
        std::weak_ptr<int> life = life_;
        app_.start_worker([this, life, stop, interval](const UiChannel& ch) {
            run_tray_poll([&] { return stop->wait(interval) && ch.alive(); }, check_bound_drive,
                          [this, &life, &ch](const TrayChange& change) {
                              ch.post(0, while_alive(life, [this, change] { apply(change); }));
                          });
        });
    } catch (const std::exception&) {
        // No tray then; the window works on without one.
    }
}

void TrayFlow::apply(const TrayChange& change) {
    if (stop_->stopped()) return;  // quitting: the icon is gone already
    if (_tray_icon) _tray_icon->setIcon(tray_image_icon(change.ok));
    shown_ok_ = change.ok;
    if (change.notice != TrayNotice::None)
        notify(notice_title(change.notice), notice_message(change.notice));
}

void TrayFlow::notify(const QString& title, const QString& message) {
    if (options_.notify) {
        options_.notify(title, message);
        return;
    }
    if (_tray_icon && QSystemTrayIcon::supportsMessages())
        _tray_icon->showMessage(title, message, _tray_icon->icon(), 5000);
}

void TrayFlow::_tray_open() {
    app_.post(0, while_alive(life_, [this] {
                  QWidget* w = app_.parent_widget();
                  if (!w) return;
                  w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                  w->show();
                  w->raise();
                  w->activateWindow();
              }));
}

void TrayFlow::_tray_usb_status() {
    // Listing the drives and hashing their identifiers happens off the
    // interface thread; the answer comes back as a notification.
    std::weak_ptr<int> life = life_;
    app_.start_worker([this, life](const UiChannel& ch) {
        DriveCheck check;
        try {
            check = check_bound_drive();
        } catch (...) {
            return;
        }
        ch.post(
            0, while_alive(life, [this, check] { notify(status_title(check), status_message()); }));
    });
}

void TrayFlow::_tray_quit() {
    stop_poll();
    if (_tray_icon) _tray_icon->hide();
    app_.post(0, while_alive(life_, [this] {
                  if (options_.end_program) {
                      if (QWidget* w = app_.parent_widget()) w->hide();
                      options_.end_program();
                      return;
                  }
                  // The main window goes (a pop-up window open over it goes with it,
                  // as if dismissed); its event loop then ends, and the program waits
                  // for the workers still running, as on any exit.
                  if (QWidget* w = app_.parent_widget()) w->close();
              }));
}

}  // namespace kaldren
