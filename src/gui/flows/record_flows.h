#pragma once
// The bound drives (BINDINGS) and the audit log (AUDIT LOG).
namespace kaldren {

class AppServices;

class RecordFlows {
  public:
    explicit RecordFlows(AppServices& app);

    void usb_bindings();
    void open_audit_log();

  private:
    AppServices& app_;
};

}  // namespace kaldren
