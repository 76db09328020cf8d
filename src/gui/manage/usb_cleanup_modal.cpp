/*
 * Implements the cleanup window and the file removal behind it. _build lays out the status line,
 * the scrolled list and the footer, then starts a scan of usb_path_. _on_scan stores the entries,
 * and _render_list rebuilds the rows, pairing each file path with its checkbox in selection_.
 * _update_count reads selection_ to show the count and enable DELETE SELECTED; _do_delete removes
 * the checked files, and FULL CLEAR removes every scanned file plus the reset data, both through
 * remove_files. Both end in finish, which closes the window with true and reports over the parent.
 */
#include "gui/manage/usb_cleanup_modal.h"

#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "access/reset_password.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/text_format.h"
#include "gui/main/services.h"
#include "gui/manage/columns.h"
#include "gui/manage/confirm_modal.h"
#include "gui/manage/styled_text.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr const char* kCorruptRow = "#1a0a0a";

// The system's message for a failed call on `path`, as file errors read
// everywhere else.
std::string system_message(int code, const fs::path& path) {
    // Goes through throw_system_error and catches its exception, so the text matches file errors
    // elsewhere; an exception of another type is not caught here.
    try {
        throw_system_error(code, path);
    } catch (const SystemError& e) {
        return e.what();
    }
}

// The rows' font; the heading's cells take their widths from it too, so
// that the columns line up.
QFont row_font() {
    return courier(8);
}
int column_width(int chars) {
    // The font is monospaced, so one digit's width times `chars` spans that many characters; a
    // 36-character column is 36 digit-widths wide whatever its text.
    return QFontMetrics(row_font()).horizontalAdvance(QLatin1Char('0')) * chars;
}

// A label `chars` row characters wide.
QLabel* cell(QWidget* parent, const QString& text, const char* fg, const QFont& font,
             const char* bg, int chars) {
    QLabel* l = make_label(parent, text, fg, font, bg);
    // A fixed width, so heading and row cells with the same `chars` line up whatever their text.
    l->setFixedWidth(column_width(chars));
    return l;
}

}  // namespace

RemovalReport remove_files(const std::vector<std::string>& paths) {
    RemovalReport report;
    for (const std::string& p : paths) {
        // Each path is tried on its own; a failure is recorded and the loop goes on, so one file
        // that cannot be removed never stops the rest. An empty list gives 0 removed and no
        // failures.
        if (::unlink(p.c_str()) == 0) {
            ++report.removed;
        } else {
            // errno is saved at once, before building the message can make further calls that
            // change it.
            const int code = errno;
            // Each failure reads as the file's base name, a colon and the system message.
            report.failures.push_back(qs(fs::path(p).filename().string()) + QStringLiteral(": ") +
                                      qs(system_message(code, p)));
        }
    }
    return report;
}

// The window's accent is red, the same colour that marks its destructive buttons.
UsbCleanupModal::UsbCleanupModal(AppServices& app, const std::string& usb_path)
    : KalModal<bool>(app.parent_widget(), QStringLiteral("USB Cleanup"), C.accent_red, 650, 550),
      app_(app),
      usb_path_(usb_path) {
    dlg->setObjectName(QStringLiteral("UsbCleanupModal"));
}

void UsbCleanupModal::_build() {
    QFrame* sec = _section(16, 12);
    QBoxLayout* col = box(sec);

    status_ = make_label(sec, QString(), C.warning, courier(9, true), C.surface2);
    status_->setObjectName(QStringLiteral("cleanup_status"));
    status_->setContentsMargins(10, 6, 10, 6);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(status_);
    col->addSpacing(6);

    QLabel* explain = make_label(sec,
                                 QStringLiteral("Select files to permanently remove from the USB "
                                                "drive.\nCorrupted files are pre-selected. Valid "
                                                "files require manual selection."),
                                 C.text_mid, courier(8), C.surface3);
    explain->setWordWrap(true);
    explain->setMaximumWidth(600 + 20);
    explain->setContentsMargins(10, 6, 10, 6);
    col->addWidget(explain);
    col->addSpacing(6);

    auto* scroll = new QScrollArea(sec);
    scroll->setObjectName(QStringLiteral("cleanup_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    style_scroll_bar(scroll->verticalScrollBar(), 10, C.accent_red);
    list_ = new QFrame(scroll);
    list_->setObjectName(QStringLiteral("cleanup_list"));
    set_colors(list_, C.surface);
    auto* ll = tight_vbox(list_);
    ll->setAlignment(Qt::AlignTop);
    scroll->setWidget(list_);
    {
        // The viewport is filled with surface so the area below the last row matches the list.
        QPalette pal = scroll->viewport()->palette();
        pal.setColor(QPalette::Window, qcolor(C.surface));
        scroll->viewport()->setPalette(pal);
        scroll->viewport()->setAutoFillBackground(true);
    }
    col->addWidget(scroll, 1);

    auto* foot = new QWidget(sec);
    auto* fl = tight_hbox(foot);
    fl->setContentsMargins(0, 10, 0, 0);
    count_ = make_label(foot, QStringLiteral("0 selected"), C.text_dim, FONT_SMALL, C.bg);
    count_->setObjectName(QStringLiteral("cleanup_count"));
    fl->addWidget(count_);
    fl->addStretch(1);
    QPushButton* full = _btn(
        foot, QString::fromUtf8("  \u2620 FULL CLEAR  "), [this] { _do_full_clear(); },
        C.accent_red, true);
    set_accessible(full, QStringLiteral("Full clear"));
    fl->addWidget(full);
    fl->addSpacing(8);
    fl->addWidget(_btn(
        foot, QStringLiteral("  CANCEL  "), [this] { _close(); }, C.text_mid, true));
    fl->addSpacing(8);
    delete_btn_ = _btn(
        foot, QStringLiteral("  DELETE SELECTED  "), [this] { _do_delete(); }, C.accent_red);
    // Disabled until a checkbox is checked; _update_count switches it.
    delete_btn_->setEnabled(false);
    fl->addWidget(delete_btn_);
    col->addWidget(foot);

    // The scanning status is set first, so it shows until _on_scan replaces it.
    set_status(QStringLiteral("\u27F3  Scanning  %1 \u2026").arg(qs(usb_path_)), C.warning);
    _do_scan();
}

void UsbCleanupModal::set_status(const QString& text, const char* colour) {
    if (!status_) return;
    status_->setText(text);
    set_colors(status_, C.surface2, colour);
}

void UsbCleanupModal::_do_scan() {
    scans_.start(app_, ui_guard(), usb_path_, false,
                 [this](ScanOutcome out) { _on_scan(std::move(out)); });
}

void UsbCleanupModal::_on_scan(ScanOutcome out) {
    ++delivered_;
    // A failed scan leaves entries_ and the list as they were; only the status changes.
    if (out.error) {
        set_status(QStringLiteral("\u2715  Scan failed: %1").arg(qs(*out.error)), C.error);
        return;
    }
    entries_ = std::move(out.result.files);
    // Example: 5 files with 2 corrupted show "Found 5 .kaldren file(s) · 2 corrupted" in the
    // warning colour; 0 corrupted uses the success colour.
    set_status(QStringLiteral("\u2713  Found %1 .kaldren file(s)  \u00B7  %2 corrupted")
                   .arg(out.result.total)
                   .arg(out.result.corrupted),
               out.result.corrupted == 0 ? C.success : C.warning);
    _render_list();
}

void UsbCleanupModal::_render_list() {
    if (!list_) return;
    QBoxLayout* ll = box(list_);
    // selection_ is emptied before the rows go, so no pair refers to a checkbox that is about to
    // be deleted.
    selection_.clear();
    while (QLayoutItem* item = ll->takeAt(0)) {
        // deleteLater rather than delete, so the widgets are destroyed once control returns to the
        // event loop.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (entries_.empty()) {
        QLabel* none = make_label(list_, QStringLiteral("  No .kaldren files found on this drive."),
                                  C.text_dim, courier(9), C.surface);
        none->setObjectName(QStringLiteral("cleanup_empty"));
        none->setContentsMargins(4, 8, 4, 8);
        ll->addWidget(none);
        // An empty scan still updates the footer: 0 selected and DELETE SELECTED disabled.
        _update_count();
        return;
    }

    const QFont head_font = courier(7, true);
    auto* head = new QFrame(list_);
    set_colors(head, C.surface3);
    auto* hl = tight_hbox(head);
    hl->setContentsMargins(4, 4, 4, 4);
    // Heading widths of 4, 36, 8 and 22 characters match the row cells below.
    hl->addWidget(cell(head, QString::fromUtf8("   \u2610"), C.text_dim, head_font, C.surface3, 4));
    hl->addWidget(cell(head, QStringLiteral("FILENAME"), C.text_dim, head_font, C.surface3, 36));
    hl->addWidget(cell(head, QStringLiteral("SIZE"), C.text_dim, head_font, C.surface3, 8));
    hl->addWidget(cell(head, QStringLiteral("STATUS"), C.text_dim, head_font, C.surface3, 22));
    hl->addStretch(1);
    ll->addWidget(head);

    const QFont font = row_font();
    int index = 0;
    for (const DriveScanEntry& e : entries_) {
        // Any status other than "valid" counts as corrupted; such rows get the dark red background
        // and start checked.
        const bool corrupted = e.status != "valid";
        const char* bg = corrupted ? kCorruptRow : C.surface;
        auto* row = new QFrame(list_);
        row->setObjectName(QStringLiteral("cleanup_row_%1").arg(index++));
        set_colors(row, bg);
        auto* rl = tight_hbox(row);
        rl->setContentsMargins(4, 2, 4, 2);

        const QString name = qs(fs::path(e.path).filename().string());
        auto* check = new QCheckBox(row);
        check->setObjectName(QStringLiteral("cleanup_check"));
        check->setChecked(corrupted);
        set_accessible(check, name);
        check->setFixedWidth(column_width(4));
        // Every toggle recounts the selection, so the footer and the delete button follow each
        // click.
        QObject::connect(check, &QCheckBox::toggled, [this] { _update_count(); });
        rl->addWidget(check);
        QLabel* n =
            cell(row, cut_with_ellipsis(name, 34, 31), corrupted ? C.error : C.text, font, bg, 36);
        n->setObjectName(QStringLiteral("cleanup_name"));
        rl->addWidget(n);
        rl->addWidget(
            cell(row, qs(_fmt_size(static_cast<double>(e.size))), C.text_mid, font, bg, 8));
        QLabel* st = cell(
            row,
            corrupted ? QString::fromUtf8("\u2715 corrupted") : QString::fromUtf8("\u2713 valid"),
            corrupted ? C.error : C.success, font, bg, 22);
        st->setObjectName(QStringLiteral("cleanup_state"));
        rl->addWidget(st);
        rl->addStretch(1);
        ll->addWidget(row);
        // The path is kept with its checkbox; _do_delete reads this pairing, not the labels.
        selection_.emplace_back(e.path, check);
    }
    _update_count();
}

void UsbCleanupModal::_update_count() {
    int n = 0;
    for (const auto& [path, check] : selection_)
        if (check && check->isChecked()) ++n;
    if (count_) count_->setText(QStringLiteral("%1 selected").arg(n));
    // DELETE SELECTED is enabled only while at least one box is checked.
    if (delete_btn_) delete_btn_->setEnabled(n > 0);
}

void UsbCleanupModal::_do_delete() {
    std::vector<std::string> chosen;
    for (const auto& [path, check] : selection_)
        if (check && check->isChecked()) chosen.push_back(path);
    // No checked file means no deletion and no alert.
    if (chosen.empty()) return;
    const RemovalReport report = remove_files(chosen);
    QString message =
        QStringLiteral("%1 file(s) permanently deleted from USB.").arg(report.removed);
    // Any failure lines are appended under "Failed:" and turn the final alert into a warning.
    if (!report.failures.empty())
        message += QStringLiteral("\n\nFailed:\n") +
                   QStringList(report.failures.begin(), report.failures.end()).join('\n');
    finish(QStringLiteral("Cleanup Complete"), message, !report.failures.empty());
}

void UsbCleanupModal::_do_full_clear() {
    if (!confirm(dlg, QString::fromUtf8("FULL CLEAR \u2014 Are you sure?"),
                 QStringLiteral("This will permanently delete ALL .kaldren files on this USB,\n"
                                "remove the reset password config, and clear all "
                                "attempt-counter locks.\n\nThis action cannot be undone."),
                 C.accent_red))
        return;
    std::vector<std::string> all;
    // Every scanned file is removed, whatever the checkboxes show.
    for (const DriveScanEntry& e : entries_) all.push_back(e.path);
    const RemovalReport report = remove_files(all);
    // The reset configuration and the attempt slots are cleared whether or not every file was
    // removed.
    full_clear_usb_reset(usb_path_);
    clear_attempt_slots();
    QString message =
        QStringLiteral("FULL CLEAR complete.\n%1 file(s) deleted + reset config wiped.")
            .arg(report.removed);
    if (!report.failures.empty())
        message += QStringLiteral("\n\nFailed:\n") +
                   QStringList(report.failures.begin(), report.failures.end()).join('\n');
    finish(QStringLiteral("Full Clear Complete"), message, !report.failures.empty());
}

void UsbCleanupModal::finish(const QString& title, const QString& message, bool failures) {
    // The parent is taken before _close(true), so the alert appears over the parent once this
    // window is closed and show() gives true.
    QWidget* over = app_.parent_widget();
    _close(true);
    show_alert(over, failures ? AlertKind::Warning : AlertKind::Success, title, message);
}

}  // namespace kaldren
