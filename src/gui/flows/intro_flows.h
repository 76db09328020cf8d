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
    void _check_first_run();

  private:
    AppServices& app_;
};

}  // namespace kaldren
