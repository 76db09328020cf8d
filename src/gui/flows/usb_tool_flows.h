#pragma once
// The USB TOOLS row: analysis of the bound drive (ANALYSIS, Ctrl+A) and its
// clean-up (CLEANUP).
namespace kaldren {

class AppServices;

class UsbToolFlows {
  public:
    explicit UsbToolFlows(AppServices& app);

    void usb_analysis();
    void usb_cleanup();
    // Ctrl+A.
    void _open_analysis();

  private:
    AppServices& app_;
};

}  // namespace kaldren
