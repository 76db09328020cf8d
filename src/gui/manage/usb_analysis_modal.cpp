/*
 * Implements the analysis window. _build lays out the path bar, status line, four stat cells,
 * results area and footer, then starts the first scan. Each scan goes through ScanJobs and comes
 * back to _on_scan, which either reports the error or stores the counters and renders counts, file
 * lines and the counter block. REFRESH and BROWSE both reset the view with set_scanning and scan
 * again; BROWSE does this only after changing scan_path_. The reset action always works on
 * usb_path_, clears the stored counters on success and rescans.
 */
#include "gui/manage/usb_analysis_modal.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <exception>

#include "access/reset_password.h"
#include "core/text_format.h"
#include "gui/dialogs/reset_password_verify_dialog.h"
#include "gui/main/services.h"
#include "gui/manage/analysis_text.h"
#include "gui/manage/styled_text.h"
#include "gui/theme/alert_modal.h"
#include "gui/theme/file_choosers.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

const QString kTotal = QStringLiteral("TOTAL");
const QString kValid = QStringLiteral("VALID");
const QString kCorrupted = QStringLiteral("CORRUPTED");
const QString kUsage = QStringLiteral("DISK USAGE");
// Shown in every cell before a scan result arrives and after each set_scanning.
const QString kDash = QString::fromUtf8("\u2014");

// A whole-number member of the reset file, 0 when absent or not a number.
long long config_count(const ResetConfig& cfg, const char* key) {
    // For example, a file holding reset_count 1 and no reset_fail_count yields 1 and 0.
    auto it = cfg.find(key);
    return it != cfg.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

}  // namespace

// Both paths start equal; only scan_path_ changes later, through BROWSE, while usb_path_ stays the
// drive the window was opened for.
UsbAnalysisModal::UsbAnalysisModal(AppServices& app, const std::string& usb_path)
    : KalModal<bool>(app.parent_widget(), QStringLiteral("USB Analysis"), C.accent, 660, 600),
      app_(app),
      usb_path_(usb_path),
      scan_path_(usb_path) {
    dlg->setObjectName(QStringLiteral("UsbAnalysisModal"));
}

QString UsbAnalysisModal::cell_value(const QString& caption) const {
    auto it = cells_.find(caption);
    // A caption that was never registered, or a label already gone, gives an empty string rather
    // than the dash.
    return it != cells_.end() && it->second ? it->second->text() : QString();
}

QWidget* UsbAnalysisModal::_stat_cell(QWidget* parent, const QString& caption, const char* colour) {
    auto* cell = new QFrame(parent);
    set_colors(cell, C.surface3);
    auto* cl = tight_vbox(cell);
    cl->setContentsMargins(10, 6, 10, 6);
    QLabel* cap = make_label(cell, caption, C.text_dim, courier(7, true), C.surface3);
    cl->addWidget(cap);
    QLabel* val = make_label(cell, kDash, colour, courier(13, true), C.surface3);
    val->setObjectName(QStringLiteral("cell_value"));
    set_accessible(val, caption);
    cl->addWidget(val);
    // Registered under its caption, which _render_results, set_scanning and cell_value use as the
    // key; the caption also serves as the value's accessible name.
    cells_[caption] = val;
    return cell;
}

void UsbAnalysisModal::_build() {
    QFrame* sec = _section(16, 12);
    QBoxLayout* col = box(sec);

    // Path bar.
    auto* pathbar = new QFrame(sec);
    set_colors(pathbar, C.surface3);
    auto* pl = tight_hbox(pathbar);
    pl->setContentsMargins(10, 4, 4, 4);
    pl->addWidget(
        make_label(pathbar, QStringLiteral("PATH"), C.text_dim, courier(7, true), C.surface3));
    pl->addSpacing(10);
    path_lbl_ = make_label(pathbar, qs(scan_path_), C.accent, courier(8), C.surface3);
    path_lbl_->setObjectName(QStringLiteral("scan_path"));
    // Ignored width keeps a long path from widening the window; the label takes the spare space
    // instead.
    path_lbl_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pl->addWidget(path_lbl_, 1);
    auto* browse = new QPushButton(QStringLiteral("  BROWSE  "), pathbar);
    browse->setObjectName(QStringLiteral("btn_browse"));
    set_accessible(browse, QStringLiteral("BROWSE"));
    style_flat_button(browse, {C.surface2, C.text_mid, C.accent, C.bg, C.accent, C.bg, 8, 4},
                      courier(8, true));
    QObject::connect(browse, &QPushButton::clicked, [this] { _browse_path(); });
    pl->addWidget(browse);
    col->addWidget(pathbar);
    col->addSpacing(6);

    // Status line.
    status_ = make_label(sec, QString(), C.warning, courier(9, true), C.surface2);
    status_->setObjectName(QStringLiteral("scan_status"));
    status_->setContentsMargins(10, 6, 10, 6);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(status_);
    col->addSpacing(6);

    // The four cells.
    auto* cells = new QWidget(sec);
    auto* cr = tight_hbox(cells);
    cr->setSpacing(2);
    cr->addWidget(_stat_cell(cells, kTotal, C.text_bright), 1);
    cr->addWidget(_stat_cell(cells, kValid, C.success), 1);
    cr->addWidget(_stat_cell(cells, kCorrupted, C.error), 1);
    cr->addWidget(_stat_cell(cells, kUsage, C.accent), 1);
    col->addWidget(cells);
    col->addSpacing(6);

    // Results.
    results_ = new StyledText(sec, 8, 10, QStringLiteral("Scan results"));
    results_->setObjectName(QStringLiteral("scan_results"));
    results_->add_style(QStringLiteral("ok"), C.success);
    results_->add_style(QStringLiteral("bad"), C.error);
    results_->add_style(QStringLiteral("dim"), C.text_dim);
    results_->add_style(QStringLiteral("head"), C.accent, true);
    results_->add_style(QStringLiteral("warn"), C.warning);
    col->addWidget(results_, 1);

    // Footer.
    auto* foot = new QWidget(sec);
    auto* fl = tight_hbox(foot);
    fl->setContentsMargins(0, 10, 0, 0);
    reset_btn_ = _btn(
        foot, QStringLiteral("  RESET LOCKED COUNTERS  "), [this] { _reset_locked(); }, C.warning,
        true);
    // Stays disabled until a delivered scan brings at least one counter.
    reset_btn_->setEnabled(false);
    fl->addWidget(reset_btn_);
    fl->addStretch(1);
    QPushButton* refresh = _btn(
        foot, QStringLiteral("  \u21BA REFRESH  "), [this] { _do_refresh(); }, C.accent, true);
    set_accessible(refresh, QStringLiteral("Refresh"));
    fl->addWidget(refresh);
    fl->addSpacing(8);
    fl->addWidget(_btn(foot, QStringLiteral("  CLOSE  "), [this] { _close(); }));
    col->addWidget(foot);

    // The cells and status are reset before the first scan starts, so the window shows the
    // scanning state until _on_scan runs.
    set_scanning();
    _do_scan();
}

void UsbAnalysisModal::set_status(const QString& text, const char* colour) {
    // status_ is a guarded pointer and reads null once the label is destroyed, so calls after that
    // do nothing.
    if (!status_) return;
    status_->setText(text);
    set_colors(status_, C.surface2, colour);
}

void UsbAnalysisModal::set_scanning() {
    set_status(QStringLiteral("\u27F3  Scanning  %1 \u2026").arg(qs(scan_path_)), C.warning);
    // Every cell returns to the dash, and the results and reset button are cleared, so nothing
    // from the previous path stays visible during the new scan.
    for (auto& [caption, label] : cells_)
        if (label) label->setText(kDash);
    if (results_) results_->clear_text();
    if (reset_btn_) reset_btn_->setEnabled(false);
}

void UsbAnalysisModal::_do_scan() {
    scans_.start(app_, ui_guard(), scan_path_, true,
                 [this](ScanOutcome out) { _on_scan(std::move(out)); });
}

void UsbAnalysisModal::_on_scan(ScanOutcome out) {
    // Counted before the error check, so a failed scan counts as delivered too.
    ++delivered_;
    if (out.error) {
        // On failure the cells keep their dashes, the reset button stays disabled, and counters_
        // keeps what the previous scan left.
        set_status(QStringLiteral("\u2715  Scan failed: %1").arg(qs(*out.error)), C.error);
        return;
    }
    counters_ = std::move(out.counters);
    _render_results(out.result);
}

void UsbAnalysisModal::_render_results(const DriveScanResult& r) {
    set_status(QStringLiteral("\u2713  Scan complete \u2014 %1").arg(qs(scan_path_)), C.success);
    cells_[kTotal]->setText(QString::number(r.total));
    cells_[kValid]->setText(QString::number(r.valid));
    cells_[kCorrupted]->setText(QString::number(r.corrupted));
    cells_[kUsage]->setText(qs(_fmt_size(static_cast<double>(r.total_bytes))));
    // Enabled only when this scan reported counters; set_scanning disabled it beforehand.
    if (!counters_.empty()) reset_btn_->setEnabled(true);

    results_->clear_text();
    const QString dim = QStringLiteral("dim");
    if (r.files.empty()) {
        results_->insert(QStringLiteral("  No .kaldren files found in this directory.\n\n"), dim);
        results_->insert(QStringLiteral("  Tip: if your encrypted files are stored locally,\n"
                                        "  use BROWSE to select the folder where they live.\n"),
                         dim);
    } else {
        results_->insert(analysis_heading(), QStringLiteral("head"));
        results_->insert(analysis_rule(), dim);
        for (const DriveScanEntry& e : r.files)
            results_->insert(analysis_line(e),
                             e.status == "valid" ? QStringLiteral("ok") : QStringLiteral("bad"));
    }
    // The counter block follows the file lines, or the empty-folder tip, with each line in its own
    // style.
    if (!counters_.empty())
        for (const StyledLine& l : counter_block(counters_)) results_->insert(l.text, l.style);
    // Puts the caret and the view back at the top of the report.
    results_->moveCursor(QTextCursor::Start);
}

void UsbAnalysisModal::_do_refresh() {
    // Clears the view before scanning, so stale values are not taken for the new result.
    set_scanning();
    _do_scan();
}

void UsbAnalysisModal::_browse_path() {
    const std::optional<QString> picked = choose_directory(
        dlg, QStringLiteral("Select directory to scan for .kaldren files"), qs(scan_path_));
    // A cancelled chooser, or a path that is not a directory, leaves scan_path_ and the label
    // unchanged.
    if (!picked || !QFileInfo(*picked).isDir()) return;
    scan_path_ = picked->toStdString();
    if (path_lbl_) path_lbl_->setText(*picked);
    _do_refresh();
}

void UsbAnalysisModal::_reset_locked() {
    // Only reachable with counters, since the button is disabled otherwise; the check also covers
    // direct calls.
    if (counters_.empty()) return;
    // Always the drive the window was opened for: the reset file lives there,
    // wherever BROWSE pointed the scan.
    const std::filesystem::path drive(usb_path_);
    // can_reset decides first, so the password dialog is never shown when the drive does not allow
    // a reset.
    const ResetResult allowed = can_reset(drive);
    if (!allowed.ok) {
        show_alert(dlg, AlertKind::Error, QStringLiteral("Reset Not Available"),
                   qs(allowed.message));
        return;
    }
    // A missing reset file reads as an empty object, so both counts show as 0. Example:
    // reset_count 1 and reset_fail_count 0 give "Resets used: 1/3 · Wrong reset-password attempts:
    // 0/3".
    const ResetConfig cfg = load_reset_config(drive).value_or(ResetConfig::object());
    const QString status =
        QStringLiteral("Resets used: %1/3  \u00B7  Wrong reset-password attempts: %2/3")
            .arg(config_count(cfg, "reset_count"))
            .arg(config_count(cfg, "reset_fail_count"));
    std::optional<SecretString> password;
    {
        // The dialog is scoped so it is destroyed as soon as its answer is taken.
        ResetPasswordVerifyDialog ask(dlg, status);
        password = ask.show();
    }
    // Nothing happens if the dialog returned no password or this window was closed meanwhile.
    if (!password || is_closed()) return;

    ResetResult done;
    try {
        done = do_reset_counters(drive, password->view());
    } catch (const std::exception& e) {
        // The drive refused the write (read-only, full, pulled out); no
        // counter was touched.
        done = {false, e.what()};
    }
    if (!done.ok) {
        show_alert(dlg, AlertKind::Error, QStringLiteral("Reset Failed"), qs(done.message));
        return;
    }
    // After a successful reset the stored counters are dropped and the button disabled before the
    // alert, so the button cannot start another reset.
    counters_.clear();
    if (reset_btn_) reset_btn_->setEnabled(false);
    show_alert(dlg, AlertKind::Success, QStringLiteral("Counters Reset"),
               QStringLiteral("\u2713  %1\n\nAffected files can be decrypted again.")
                   .arg(qs(done.message)));
    // The rescan runs only if the window is still open after the alert; it brings back the counter
    // block as the computer now records it.
    if (!is_closed()) _do_refresh();
}

}  // namespace kaldren
