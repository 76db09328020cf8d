// Closing the main window while an encryption runs: the program's window
// object goes (its destructor waits for the worker), nothing crashes, and
// every file is either whole in its old form or whole as a container. The
// real main window is used, with a large file on a tmpfs drive when running
// as root (a smaller one in a temporary folder otherwise).
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <memory>

#include "access/attempts.h"
#include "engine/file_ops.h"
#include "gui/main/kaldren_app.h"
#include "gui/theme/ui_script.h"
#include "gui/theme/workers.h"
#include "gui_test_env.h"
#include "support/mounts.h"
#include "support/temp_home.h"
#include "usb/bindings.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

const std::string USB_ID = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A byte of the test pattern at `offset` (cheap to make again for checking).
inline std::uint8_t pattern(std::uint64_t offset) {
    std::uint64_t x = (offset / 8 + 1) * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 29;
    return static_cast<std::uint8_t>(x >> (8 * (offset % 8)));
}

void write_pattern(const fs::path& p, std::uint64_t size) {
    std::ofstream out(p, std::ios::binary);
    std::vector<char> buf(1 << 20);
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size - done));
        for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(pattern(done + i));
        out.write(buf.data(), static_cast<std::streamsize>(n));
        done += n;
    }
}

bool holds_pattern(const fs::path& p, std::uint64_t size) {
    std::error_code ec;
    if (fs::file_size(p, ec) != size || ec) return false;
    std::ifstream in(p, std::ios::binary);
    std::vector<char> buf(1 << 20);
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size - done));
        if (!in.read(buf.data(), static_cast<std::streamsize>(n))) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<std::uint8_t>(buf[i]) != pattern(done + i)) return false;
        done += n;
    }
    return true;
}

// Everything in a folder tree except the given names: leftovers.
std::vector<std::string> other_entries(const fs::path& dir, const std::vector<std::string>& known) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (std::find(known.begin(), known.end(), rel) == known.end()) out.push_back(rel);
    }
    return out;
}

// The file went one way or the other, whole: `name` with the pattern and no
// container, or a container that opens to the pattern and no `name`.
QString whole_one_way(const fs::path& dir, const std::string& name, std::uint64_t size,
                      bool* encrypted) {
    const fs::path plain = dir / name;
    const fs::path container = dir / (name + ".kaldren");
    const bool has_plain = fs::exists(plain);
    const bool has_container = fs::exists(container);
    if (has_plain == has_container)
        return QString::fromStdString(name + (has_plain ? ": both forms" : ": neither form"));
    *encrypted = has_container;
    if (has_plain)
        return holds_pattern(plain, size) ? QString()
                                          : QString::fromStdString(name + ": source damaged");
    const fs::path out = _attempt_decrypt_with_tracking(container, "pw", USB_ID);
    return holds_pattern(out, size) ? QString()
                                    : QString::fromStdString(name + ": container damaged");
}

}  // namespace

class CloseDuringWorkTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;
    std::unique_ptr<test::TmpfsMount> mount_;
    std::unique_ptr<test::TempDir> folder_;
    fs::path drive_;
    std::uint64_t big_ = 0;

    // Closes the main window as the user does and ends the window object as
    // the program does; returns the milliseconds that took.
    qint64 close_and_end(std::unique_ptr<KALDRENApp>& app) {
        QElapsedTimer t;
        t.start();
        app->parent_widget()->close();
        QApplication::processEvents();  // the window is deleted on close
        app.reset();                    // waits for the worker
        return t.elapsed();
    }

  private slots:
    void initTestCase() {
        test::quiet_offscreen_warnings();
        if (test::is_root()) {
            mount_ = std::make_unique<test::TmpfsMount>("900m");
            if (mount_->ok()) drive_ = mount_->path();
        }
        if (drive_.empty()) {
            std::printf("  not root: a 32 MB file in a temporary folder stands in for the drive\n");
            folder_ = std::make_unique<test::TempDir>();
            drive_ = folder_->path();
        }
        big_ = mount_ && mount_->ok() ? 256ull << 20 : 32ull << 20;
    }
    void init() {
        ui_script::reset();
        ui_script::set_strict(true);
        home_.reset();
        save_usb_config(drive_.string());  // no first-run wizard
    }
    void cleanup() {
        for (const auto& e : fs::directory_iterator(drive_)) fs::remove_all(e.path());
    }
    void cleanupTestCase() { mount_.reset(); }

    void closing_during_a_large_file() {
        const fs::path dir = drive_ / "big";
        fs::create_directories(dir);
        write_pattern(dir / "big.bin", big_);
        auto app = std::make_unique<KALDRENApp>();
        app->_run_encrypt(test::qs(dir / "big.bin"), USB_ID, SecretString("pw"), 0LL);
        QVERIFY(running_workers() == 1);
        // In the middle: the container's temporary file is there and sized
        // (the key is derived, the data is being written).
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto& e : fs::directory_iterator(dir))
                    if (e.path().filename() != "big.bin" && e.file_size() > 0) return true;
                return false;
            },
            20000));
        const qint64 ms = close_and_end(app);
        std::printf("  closing the window took %lld ms (%llu MB file)\n",
                    static_cast<long long>(ms), static_cast<unsigned long long>(big_ >> 20));
        QCOMPARE(running_workers(), 0u);
        bool encrypted = false;
        const QString problem = whole_one_way(dir, "big.bin", big_, &encrypted);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const std::vector<std::string> left = other_entries(dir, {"big.bin"});
        QVERIFY2(left.empty(), left.empty() ? "" : left.front().c_str());
    }

    // A folder stops before its next file once the window is gone.
    void closing_during_a_folder() {
        const fs::path dir = drive_ / "many";
        fs::create_directories(dir);
        const std::uint64_t size = 4ull << 20;
        std::vector<std::string> names;
        for (int i = 0; i < 12; ++i) {
            names.push_back("f" + std::to_string(i) + ".bin");
            write_pattern(dir / names.back(), size);
        }
        auto app = std::make_unique<KALDRENApp>();
        app->_run_encrypt(test::qs(dir), USB_ID, SecretString("pw"), 0LL);
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto& e : fs::directory_iterator(dir))
                    if (e.path().extension() == ".kaldren") return true;
                return false;
            },
            20000));
        const qint64 ms = close_and_end(app);
        std::printf("  closing the window took %lld ms (folder)\n", static_cast<long long>(ms));
        int done = 0;
        for (const std::string& n : names) {
            bool encrypted = false;
            const QString problem = whole_one_way(dir, n, size, &encrypted);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            done += encrypted;
        }
        std::printf("  %d of %zu files were encrypted when it stopped\n", done, names.size());
        QVERIFY(done >= 1);
        std::vector<std::string> known;
        for (const std::string& n : names) known.insert(known.end(), {n, n + ".kaldren"});
        const std::vector<std::string> left = other_entries(dir, known);
        QVERIFY2(left.empty(), left.empty() ? "" : left.front().c_str());
    }
};

KALDREN_GUI_TEST_MAIN(CloseDuringWorkTest)

#include "test_flows_close.moc"
