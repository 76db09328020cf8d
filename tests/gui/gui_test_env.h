#pragma once
// Shared set-up for the widget tests: every test executable points HOME and
// the program's folder at temporary folders before anything reads them.
#include <QApplication>
#include <QString>
#include <QTest>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/paths.h"
#include "support/temp_home.h"

namespace kaldren::test {

class GuiTestHome {
  public:
    GuiTestHome() { reset(); }
    // Fresh, empty HOME and program folder; paths re-derived from them.
    void reset(bool portable = false) {
        script_ = std::make_unique<TempDir>();
        home_ = std::make_unique<TempDir>();
        if (portable) std::ofstream(script_->path() / ".kaldren_portable").put('\n');
        ::setenv("HOME", home_->path().c_str(), 1);
        init_paths(script_->path(), home_->path());
        _ensure_dirs();
    }
    const std::filesystem::path& home() const { return home_->path(); }
    const std::filesystem::path& script_dir() const { return script_->path(); }

  private:
    std::unique_ptr<TempDir> script_;
    std::unique_ptr<TempDir> home_;
};

// The offscreen platform cannot raise windows or change their opacity and
// says so on every window; those two notices are dropped, all else passes on.
inline void quiet_offscreen_warnings() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
            if (msg.startsWith(QLatin1String("This plugin does not support"))) return;
            if (previous) previous(type, ctx, msg);
        });
}

// Points HOME (and the XDG folders derived from it) at a temporary folder for
// the whole run, before the application object reads anything from it.
class EarlyTempHome {
  public:
    EarlyTempHome() {
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            ::setenv(var, dir_.path().c_str(), 1);
        const std::filesystem::path runtime = dir_.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        init_paths(dir_.path(), dir_.path());
    }

  private:
    TempDir dir_;
};

inline QString qs(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

}  // namespace kaldren::test

// Like QTEST_MAIN, with HOME moved away first.
#define KALDREN_GUI_TEST_MAIN(TestObject)        \
    int main(int argc, char** argv) {            \
        kaldren::test::EarlyTempHome early_home; \
        QApplication app(argc, argv);            \
        TestObject tc;                           \
        QTEST_SET_MAIN_SOURCE_PATH               \
        return QTest::qExec(&tc, argc, argv);    \
    }
