#pragma once
// The drive clean-up window: scans the drive on a worker, lists every
// container file with a check box (damaged ones checked from the start),
// deletes the checked files, or — FULL CLEAR — every file of the latest
// completed scan together with the drive's reset file and every attempt
// counter. Both actions close the window with true and report in an alert
// over the main window; CANCEL and ✕ give no value.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "gui/manage/scan_job.h"
#include "gui/theme/kal_modal.h"

namespace kaldren {

class AppServices;

class UsbCleanupModal : public KalModal<bool> {
  public:
    UsbCleanupModal(AppServices& app, const std::string& usb_path);

    void _update_count();
    void _do_delete();
    void _do_full_clear();

    // For tests and screenshots.
    QLabel* status_line() const { return status_; }
    QLabel* count_label() const { return count_; }
    QPushButton* delete_button() const { return delete_btn_; }
    // The rows' check boxes in list order, with the path each stands for.
    const std::vector<std::pair<std::string, QPointer<QCheckBox>>>& selection() const {
        return selection_;
    }
    int scans_delivered() const { return delivered_; }

  protected:
    void _build() override;

  private:
    void _do_scan();
    void _on_scan(ScanOutcome out);
    void _render_list();
    void set_status(const QString& text, const char* colour);
    void finish(const QString& title, const QString& message, bool failures);

    AppServices& app_;
    std::string usb_path_;
    std::vector<DriveScanEntry> entries_;  // the latest completed scan
    std::vector<std::pair<std::string, QPointer<QCheckBox>>> selection_;
    ScanJobs scans_;
    int delivered_ = 0;

    QPointer<QLabel> status_;
    QPointer<QWidget> list_;
    QPointer<QLabel> count_;
    QPointer<QPushButton> delete_btn_;
};

// Removes each path (an ordinary removal, no overwriting); returns how many
// went and a line "{name}: {error}" for each that did not.
struct RemovalReport {
    std::size_t removed = 0;
    std::vector<QString> failures;
};
RemovalReport remove_files(const std::vector<std::string>& paths);

}  // namespace kaldren
