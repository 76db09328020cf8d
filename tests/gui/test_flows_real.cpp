// The real program driven by keyboard alone: the window under a virtual X
// screen (Xvfb) of this test, a temporary HOME, a tmpfs drive under /mnt
// bound through the command line first (so no first-run wizard opens), and
// every step typed with xdotool: Ctrl+E, the password twice, the attempt
// limit, the cascade cipher, a duress password, the reset password, FILE and
// the file's path typed into the file chooser; then Ctrl+V verifies the
// container with the duress password, and Ctrl+D decrypts it with the real
// one. The files on the drive and the audit lines are checked after each.
//
// This is what shows that every question of the three flows is answered
// without a mouse. Needs root (to mount the drive), Xvfb and xdotool (both
// installed by scripts/setup.sh); says why and skips without them.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "core/audit_log.h"
#include "engine/container_format.h"
#include "gui/support/real_program.h"
#include "gui/support/virtual_screen.h"
#include "gui_test_env.h"
#include "support/mounts.h"
#include "support/temp_home.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

QString skip_reason;
test::VirtualScreen* screen = nullptr;

const QString REAL = "Real-pass-1";
const QString DURESS = "Fake-pass-2";
const QString RESET = "Reset-pass-3";
const std::string CONTENT = "top secret content\n";

using test::wait_for;
using test::xdotool;

void keys(const QStringList& names) {
    xdotool(QStringList{"key", "--delay", "60"} + names);
}
void type(const QString& text) {
    xdotool({"type", "--delay", "25", text});
}
// The id of the window whose title is exactly `title`, or empty.
QString window_titled(const QString& title) {
    const QString ids =
        xdotool({"search", "--name", "^" + QRegularExpression::escape(title) + "$"});
    return ids.section('\n', 0, 0);
}
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class RealClientTest : public QObject {
    Q_OBJECT
    std::optional<test::RealProgram> program_;

    // Waits for the window titled `title` to be there and to have the
    // keyboard (typing earlier would go elsewhere); says which step stalled.
    bool expect(const QString& title, bool keyboard = true) {
        QString id;
        if (wait_for(
                [&] {
                    id = window_titled(title);
                    return !id.isEmpty() && (!keyboard || xdotool({"getwindowfocus"}) == id);
                },
                10000))
            return true;
        qWarning("no window \"%s\" %s; the program said: %s", qPrintable(title),
                 id.isEmpty() ? "appeared" : "took the keyboard",
                 program_->process().readAllStandardError().constData());
        return false;
    }
    bool gone(const QString& title) {
        return wait_for([&] { return window_titled(title).isEmpty(); }, 20000);
    }

    // The audit lines (without their time stamps and check fields), each
    // checked against its check field.
    QStringList audit() const {
        QStringList out;
        std::ifstream in(program_->home() / ".kaldren" / "audit.log");
        for (std::string line; std::getline(in, line);) {
            const QStringList f = QString::fromStdString(line).split('|');
            if (f.size() != 7 || !_verify_audit_line(line)) {
                out << "BAD LINE " + QString::fromStdString(line);
                continue;
            }
            out << f[1] + ' ' + f[2] + ' ' + f[4] + (f[5].isEmpty() ? QString() : ' ' + f[5]);
        }
        return out;
    }

  private slots:
    void initTestCase() {
        if (!skip_reason.isEmpty()) QSKIP(qPrintable("real client test skipped: " + skip_reason));
        QVERIFY2(screen && screen->running(), qPrintable(screen ? screen->failure() : QString()));
    }

    void cleanup() { program_.reset(); }

    void encrypt_verify_and_decrypt_by_keyboard() {
        QVERIFY2(QFileInfo(test::RealProgram::binary()).isExecutable(),
                 "no program beside the test");
        test::TmpfsMount drive("4m");
        QVERIFY2(drive.ok(), drive.reason().c_str());
        program_.emplace();
        const std::string bind_error = program_->bind(drive.path());
        QVERIFY2(bind_error.empty(), bind_error.c_str());
        const fs::path plain = drive.path() / "secret.txt";
        const fs::path container = drive.path() / "secret.txt.kaldren";
        std::ofstream(plain, std::ios::binary) << CONTENT;
        QVERIFY2(program_->start(), "the program did not start");
        const QString main_title =
            QString::fromUtf8("KALDREN v4.0  \u2014  Advanced Encryption Suite  [CORVANE]");
        QVERIFY(expect(main_title, false));
        // There is no window manager to hand the first window the keyboard:
        // the test does that once, as one would. From then on the program
        // moves the keyboard to each window it opens, and back.
        const QString main_window = window_titled(main_title);
        xdotool({"windowfocus", "--sync", main_window});
        QVERIFY2(xdotool({"getwindowfocus"}) == main_window, "the main window has no keyboard");
        QTest::qWait(800);  // the first-run check (400 ms) has passed

        // ---- encrypt: every question answered from the keyboard ----------------
        keys({"ctrl+e"});
        QVERIFY(expect("Encryption Password"));  // the focus starts in the entry
        type(REAL);
        keys({"Tab", "Tab"});  // past the eye button, into the confirmation
        type(REAL);
        keys({"Return"});
        QVERIFY(expect("Attempt Limit"));
        keys({"Tab", "Tab", "Tab", "space", "space", "Tab", "space"});  // ✕ − + : 2, CONFIRM
        QVERIFY(expect("Encryption Algorithm"));
        keys({"Tab", "Tab", "Tab", "Tab", "space"});  // ✕ AES ChaCha20 CASCADE
        QVERIFY(expect("Duress Password"));
        keys({"Tab", "Tab", "space", "Tab"});  // ✕, the check box on, its password entry
        type(DURESS);
        keys({"Tab", "Tab"});
        type(DURESS);
        keys({"Tab", "Tab", "Tab", "space"});      // eye, BROWSE, CONFIRM
        QVERIFY(expect("Create Reset Password"));  // a limit, and none on the drive yet
        type(RESET);
        keys({"Return"});  // on to the confirmation
        type(RESET);
        keys({"Return"});
        QVERIFY(expect("Select Target"));
        keys({"Tab", "Tab", "space"});  // ✕ FILE
        QVERIFY(expect("Select file to encrypt"));
        type(test::qs(plain));
        keys({"Return"});
        QVERIFY2(wait_for([&] { return fs::exists(container) && !fs::exists(plain); }, 20000),
                 "the file was not encrypted");
        QVERIFY(gone("Operation in Progress"));

        const std::string raw = read_text(container);
        const ContainerHeader h =
            read_header(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
        QCOMPARE(int(h.version), 4);  // the cascade
        QCOMPARE(int(h.max_attempts), 2);
        QVERIFY(h.has_decoy);
        QVERIFY(fs::exists(drive.path() / "kaldren_reset.json"));

        // ---- verify with the duress password ------------------------------------
        keys({"ctrl+v"});
        QVERIFY(expect("Select .kaldren file to verify"));
        type(test::qs(container));
        keys({"Return"});
        QVERIFY(expect("Decryption Password"));
        type(DURESS);
        keys({"Return"});
        QVERIFY(expect("Verify Integrity"));
        keys({"Tab", "Tab", "space"});  // ✕ OK
        QVERIFY(gone("Verify Integrity"));

        // ---- decrypt with the real password ----------------------------------------
        keys({"ctrl+d"});
        QVERIFY(expect("Decryption Password"));
        type(REAL);
        keys({"Return"});
        QVERIFY(expect("Select Target"));
        keys({"Tab", "Tab", "space"});
        QVERIFY(expect("Select encrypted file (.kaldren)"));
        type(test::qs(container));
        keys({"Return"});
        QVERIFY2(wait_for([&] { return fs::exists(plain) && !fs::exists(container); }, 20000),
                 "the file was not decrypted");
        QVERIFY(gone("Operation in Progress"));
        QCOMPARE(read_text(plain), CONTENT);

        QCOMPARE(audit(),
                 (QStringList{"STARTUP OK KALDREN", "ENCRYPT OK secret.txt CASCADE",
                              "VERIFY OK secret.txt.kaldren", "DECRYPT OK secret.txt.kaldren"}));
        QCOMPARE(program_->process().state(), QProcess::Running);
        const QByteArray err = program_->process().readAllStandardError();
        for (const char* bad : {"FATAL", "worker failed", "Sanitizer", "runtime error"})
            QVERIFY2(!err.contains(bad), err.constData());
    }
};

int main(int argc, char** argv) {
    kaldren::test::EarlyTempHome early_home;
    kaldren::test::VirtualScreen virtual_screen;
    skip_reason = virtual_screen.start({"xdotool"});
    screen = &virtual_screen;
    if (!virtual_screen.running()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RealClientTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_flows_real.moc"
