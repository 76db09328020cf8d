#pragma once
// The about window (INFO, Ctrl+comma), the help window (HELP, F1) and the
// first-run wizard, checked once shortly after start-up.
namespace kaldren {

class AppServices;

class IntroFlows {
  public:
    explicit IntroFlows(AppServices& app);

    void show_about();
    void show_help();
    // Opens the wizard when no bindings file exists (whatever an existing
    // one holds), with the drives mounted now; after a finished wizard the
    // drive list and statistics are refreshed and the console says so.
    void _check_first_run();

  private:
    AppServices& app_;
};

}  // namespace kaldren
