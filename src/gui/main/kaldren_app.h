#pragma once
// The desktop application: the main window with its sections, and the
// services every flow uses (see services.h). The operations behind the
// buttons live in flow classes (gui/flows); the members named after them
// here only hand over.
//
// Life: the window is destroyed when the user closes it (or the tray quits);
// from then on posted work is dropped, and run() returns. The object itself
// goes after run(); its destructor waits for the workers still running.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/secret.h"
#include "gui/main/services.h"
#include "gui/theme/canvas.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kaldren {

class BackupFlows;
class DropFlows;
class IntroFlows;
class OperationFlows;
class RecordFlows;
class TrayFlow;
class UsbToolFlows;

class KALDRENApp : public QObject, public AppServices {
    Q_OBJECT
  public:
    KALDRENApp();
    ~KALDRENApp() override;

    // Runs the event loop until the main window is gone; returns 0.
    int run();

    // ---- services (see services.h) -------------------------------------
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
    QWidget* parent_widget() const override { return root.data(); }

    // ---- the drive selector ----------------------------------------------
    void set_usb();
    void _browse_usb();
    // The selector's current text: a mount path or the placeholder.
    QString usb_var() const;

    // ---- operations, handed to the flows ----------------------------------
    void encrypt_data();
    void decrypt_data();
    void verify_data();
    void _run_encrypt(const QString& path, const std::string& usb_id,
                      std::optional<SecretString> password = std::nullopt,
                      std::optional<long long> max_attempts = std::nullopt,
                      std::optional<SecretString> duress_password = std::nullopt,
                      std::shared_ptr<const Bytes> duress_data = nullptr,
                      int cipher_id = CIPHER_AES);
    void _run_decrypt(const QString& path, const std::string& usb_id,
                      std::optional<SecretString> password = std::nullopt);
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
    void _drop_click();
    void _on_drop(const DropPayload& drop);

    // ---- the drop zone's look and the window's timers ----------------------
    void _draw_drop(bool hovered);
    void _drop_hover(bool hovered);
    void _on_title_configure();
    void _pulse_title();
    void _poll_usb_dot();

  private:
    // Read access for the widget tests (tests/gui/support/main_window_probe.h).
    friend struct KALDRENAppProbe;

    void _build_ui();
    void _bind_shortcuts();
    void append_console_line(const QString& message, LogLevel level);
    void set_usb_var(const QString& text);
    std::optional<std::string> require_present_drive(bool log_absence, bool want_path);
    void set_dot_state_text(const QString& state);
    void on_window_destroyed();
    QSize first_size() const;

    QWidget* _top_bar(QWidget* parent);
    QWidget* _title_row(QWidget* parent);
    QWidget* _credits_row(QWidget* parent);
    QWidget* _usb_card(QWidget* parent);
    QWidget* _button_row(QWidget* parent, int columns);
    QWidget* _console(QWidget* parent);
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

    // The window's life token: alive while the window exists. Posted work
    // checks it on the interface thread before it runs. `guard_` is a fixed
    // copy that any thread may read.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    const UiGuard guard_ = alive_;

    // The flows; they outlive the window and go with this object.
    std::unique_ptr<OperationFlows> operations_;
    std::unique_ptr<DropFlows> drops_;
    std::unique_ptr<UsbToolFlows> usb_tools_;
    std::unique_ptr<BackupFlows> backups_;
    std::unique_ptr<RecordFlows> records_;
    std::unique_ptr<IntroFlows> intro_;
    std::unique_ptr<TrayFlow> tray_;

    // Widgets: all children of `root`, so all gone with the window.
    QPointer<QWidget> root;
    double _pulse_t = 0.0;
    bool _drop_active = false;
    QPointer<QPushButton> _backup_btn;
    QPointer<Canvas> _icon_cv;
    QPointer<Canvas> _title_cv;
    int _title_item = 0;
    QPointer<Canvas> _dot_cv;
    int _dot_oval = 0;
    QPointer<QComboBox> usb_combo;
    QPointer<Canvas> _drop_cv;
    QPointer<QPlainTextEdit> console;
    struct StatCell {
        QPointer<QLabel> val;
        QPointer<QFrame> frame;
    };
    std::map<std::string, StatCell> _stat_cells;
    QPointer<QLabel> _portable_lbl;
    QIcon icon_;
    QPointer<QTimer> pulse_timer_;
    QPointer<QTimer> dot_timer_;
};

}  // namespace kaldren
