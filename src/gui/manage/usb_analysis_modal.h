#pragma once
// The drive analysis window: scans a folder tree (at first the bound drive,
// BROWSE picks another) on a worker, shows the counts, the disk usage and
// one line per container file with its limit and state, lists the attempt
// counters recorded on this computer, and clears them with the reset
// password of the drive the window was opened for.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include "gui/manage/styled_text.h"

#include <map>
#include <string>
#include <vector>

#include "gui/manage/scan_job.h"
#include "gui/theme/kal_modal.h"

namespace kaldren {

class AppServices;

class UsbAnalysisModal : public KalModal<bool> {
  public:
    UsbAnalysisModal(AppServices& app, const std::string& usb_path);

    // REFRESH, BROWSE and RESET LOCKED COUNTERS.
    void _do_refresh();
    void _browse_path();
    void _reset_locked();

    // For tests and screenshots.
    const std::string& usb_path() const { return usb_path_; }
    const std::string& scan_path() const { return scan_path_; }
    const std::vector<LockedCounter>& counters() const { return counters_; }
    StyledText* results() const { return results_; }
    QLabel* status_line() const { return status_; }
    QString cell_value(const QString& caption) const;
    QPushButton* reset_button() const { return reset_btn_; }
    // Scans delivered (rendered or failed) so far.
    int scans_delivered() const { return delivered_; }

  protected:
    void _build() override;

  private:
    void _do_scan();
    void _on_scan(ScanOutcome out);
    void _render_results(const DriveScanResult& r);
    void set_status(const QString& text, const char* colour);
    void set_scanning();
    QWidget* _stat_cell(QWidget* parent, const QString& caption, const char* colour);

    AppServices& app_;
    std::string usb_path_;
    std::string scan_path_;
    std::vector<LockedCounter> counters_;
    ScanJobs scans_;
    int delivered_ = 0;

    QPointer<QLabel> path_lbl_;
    QPointer<QLabel> status_;
    std::map<QString, QPointer<QLabel>> cells_;
    QPointer<StyledText> results_;
    QPointer<QPushButton> reset_btn_;
};

}  // namespace kaldren
