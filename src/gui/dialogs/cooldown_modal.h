#pragma once
// The window that blocks the interface while the failure cooldown runs: it
// counts the remaining time down every 100 ms and closes itself 120 ms after
// the time is over. The user can neither close nor move it (no ✕, no drag,
// the window manager's close request is ignored).
//
// Interface thread only. Usage:  CooldownModal(parent).show();
// show() returns once the window has closed itself, always with no value.
#include <QLabel>
#include <QPointer>
#include <QString>

#include "gui/theme/kal_modal.h"

namespace kaldren {

class CooldownModal : public KalModal<bool> {
  public:
    static constexpr int TICK_MS = 100;
    static constexpr int CLOSE_DELAY_MS = 120;

    explicit CooldownModal(QWidget* parent);

    // One turn of the countdown: reads the remaining time, shows it, and
    // either arms the next turn or closes the window shortly after.
    void _tick();

    // Inspection, for tests.
    QString countdown_text() const;
    QString info_text() const;
    bool finishing() const { return finishing_; }

  protected:
    void _build_titlebar(const QString& title) override;
    void _build() override;
    void _on_close_request() override {}  // the window manager cannot close it

  private:
    QPointer<QLabel> info_;
    QPointer<QLabel> countdown_;
    bool finishing_ = false;
};

}  // namespace kaldren
