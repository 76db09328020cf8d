#pragma once
// The tray icon: whether the bound drive is present, at a glance; its menu
// reopens the window, reports the drive status and quits. Started once by
// the main window when the platform has a tray.
namespace kaldren {

class AppServices;

class TrayFlow {
  public:
    explicit TrayFlow(AppServices& app);

    void _start_tray();

  private:
    AppServices& app_;
};

}  // namespace kaldren
