#pragma once
// The desktop application: the main window with its sections, and the
// services every operation flow uses (console, toasts, the drive selector,
// the guards on the bound drive, the statistics strip).
//
// Threads: everything here belongs to the interface thread, except _log and
// post, which any thread may call.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace kaldren {

class Canvas;

class KALDRENApp : public QObject {
    Q_OBJECT
  public:
    KALDRENApp();
    ~KALDRENApp() override;

    // Runs the event loop until the main window is gone; returns 0.
    int run();

    // ---- services of the window -------------------------------------------
    // Appends "› {message}" in the level's colour ("info", "success",
    // "warning", "error", "dim"; others show in `accent`). Any thread: lines
    // of another thread are handed to the interface thread in order.
    void _log(const QString& message, const QString& level = QStringLiteral("info"));
    // A strip that slides up from the bottom edge, stays, drifts right and
    // disappears `duration` ms after the call. Interface thread.
    void _toast(const QString& message, const QString& kind = QStringLiteral("success"),
                int duration = 3200);
    void refresh_usb_list();
    void set_usb();
    void _browse_usb();
    // The first bound identifier when a bound drive is mounted; otherwise an
    // alert has been shown (and closed) and there is no value.
    std::optional<std::string> _require_usb();
    // The mount path of a present bound drive, or no value after an alert.
    std::optional<std::string> _require_usb_path();
    void _refresh_stats();
    // Runs fn on the interface thread after delay_ms, unless this window has
    // been destroyed meanwhile. Any thread.
    void post(int delay_ms, std::function<void()> fn);
    // The window's life token for post_to_ui (see ui_post.h).
    std::weak_ptr<void> ui_guard() const { return alive_; }

    // The selector's current text: a mount path or the placeholder.
    QString usb_var() const;

    // ---- operations whose windows are built elsewhere ----------------------
    void encrypt_data();
    void decrypt_data();
    void verify_data();
    void usb_analysis();
    void usb_cleanup();
    void _open_analysis();
    void usb_bindings();
    void open_audit_log();
    void _show_backup_menu();
    void show_about();
    void show_help();
    void _check_first_run();
    void _start_tray();
    // The drop zone.
    void _draw_drop(bool hovered);
    void _drop_hover(bool hovered);
    void _drop_click();
    void _on_drop(const QString& drop_text);

    // ---- fields ------------------------------------------------------------
    QPointer<QWidget> root;
    double _pulse_t = 0.0;
    bool _drop_active = false;
    QSystemTrayIcon* _tray_icon = nullptr;
    std::atomic<bool> _last_usb_ok{false};
    QPushButton* _backup_btn = nullptr;
    Canvas* _icon_cv = nullptr;
    Canvas* _title_cv = nullptr;
    int _title_item = 0;
    Canvas* _dot_cv = nullptr;
    int _dot_oval = 0;
    QComboBox* usb_combo = nullptr;
    Canvas* _drop_cv = nullptr;
    QPlainTextEdit* console = nullptr;
    struct StatCell {
        QLabel* val = nullptr;
        QFrame* frame = nullptr;
    };
    std::map<std::string, StatCell> _stat_cells;
    QLabel* _portable_lbl = nullptr;

    // ---- layout and handlers -------------------------------------------------
    void _build_ui();
    void _on_title_configure();
    void _pulse_title();
    void _poll_usb_dot();
    void _bind_shortcuts();

  private:
    void append_console_line(const QString& message, const QString& level);
    void set_usb_var(const QString& text);
    std::optional<std::string> require_present_drive(bool log_absence, bool want_path);

    QWidget* _top_bar(QWidget* parent);
    QWidget* _title_row(QWidget* parent);
    QWidget* _credits_row(QWidget* parent);
    QWidget* _usb_card(QWidget* parent);
    QWidget* _button_row(QWidget* parent, int columns);
    QWidget* _stats_strip(QWidget* parent);
    QWidget* _section_label(QWidget* parent, const QString& text);
    QWidget* _hsep(QWidget* parent);
    QPushButton* _action_btn(QWidget* parent, const QString& text, std::function<void()> command,
                             const char* colour, const QString& icon = {});
    QPushButton* _icon_btn(QWidget* parent, const QString& symbol, std::function<void()> command,
                           const char* colour);
    QLabel* _badge(QWidget* parent, const QString& text, const char* colour);
    void _style_combobox();
    void _draw_hex_icon(Canvas* cv, int s);

    QIcon icon_;
    QTimer* pulse_timer_ = nullptr;
    QTimer* dot_timer_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kaldren
