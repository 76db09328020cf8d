#pragma once
// The real kaldren window started as a user starts it, for tests that run it
// under a virtual screen (virtual_screen.h): a HOME of its own (with the
// runtime folder Qt wants), the drive bound through the command line first,
// then the program without arguments. The program is killed with the object
// if it still runs.
#include <QProcess>
#include <QString>

#include <filesystem>
#include <string>

#include "support/temp_home.h"

namespace kaldren::test {

class RealProgram {
  public:
    RealProgram();
    ~RealProgram();
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    // build/kaldren, beside the test program.
    static QString binary();
    const std::filesystem::path& home() const { return home_.path(); }

    // `kaldren bind-usb {drive}` with this HOME; the error text, empty on success.
    std::string bind(const std::filesystem::path& drive);
    // Starts the window; false when it did not start.
    bool start();
    QProcess& process() { return app_; }

  private:
    TempDir home_;
    QProcess app_;
};

}  // namespace kaldren::test
