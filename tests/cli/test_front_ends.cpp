// What the program loads and shows around the command line: no Qt for a
// sub-command (even on a machine without it), the window's clear refusal
// when its libraries are missing, the version, and the live progress line
// that appears on a terminal and nowhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli/progress_line.h"
#include "support/run_program.h"
#include "support/running_program.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using kaldren::ProgressLine;
using kaldren::test::ProgramRun;

namespace {

// Every test starts this one binary, and the window module is looked for in the same folder.
const fs::path kBinary = KALDREN_BINARY;

// Reads the whole file as text. The maps check below looks for libcrypto first, so an empty result
// is not taken for a process without Qt.
std::string slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The program with standard error on a new pseudo-terminal: returns what
// the terminal received, and the standard output and status.
struct TerminalRun {
    // The terminal holds every byte the program wrote to standard error through the
    // pseudo-terminal; out holds its standard output, read from a plain pipe.
    std::string terminal, out;
    // Stays -1 until waitpid has reported how the child ended.
    int status = -1;
};
// Standard input and output are pipes and standard error is the slave side of a new
// pseudo-terminal, so only standard error looks like a terminal to the program. The parent writes
// all the input, then reads both outputs until each is closed, and reaps the child last.
TerminalRun run_on_terminal(const std::vector<std::string>& args, const std::string& input,
                            const fs::path& home) {
    int master = -1, slave = -1;
    // A size of 120 columns gives the program a width to fit its progress line into.
    struct winsize ws {};
    ws.ws_col = 120;
    ws.ws_row = 40;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    int in[2], out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the executed program; dup2 clears the flag on
    // descriptors 0 and 1. A leaked write end of the input pipe would keep standard input from
    // ever reaching end of file.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    // In the child, the pipe and terminal ends become descriptors 0, 1 and 2 before exec. Exit
    // status 127 reports an exec that failed.
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(slave, 2);
        ::setenv("HOME", home.c_str(), 1);
        // The strings live in storage until execv, because argv only points into them. argv[0] is
        // the binary's own path.
        std::vector<std::string> storage = {kBinary.string()};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : storage) argv.push_back(s.data());
        // execv needs argv to end with a null pointer.
        argv.push_back(nullptr);
        ::execv(kBinary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(in[0]);
    ::close(out[1]);
    // All input is written before anything is read, and the write end is then closed. The program
    // sees end of file after the last line.
    if (::write(in[1], input.data(), input.size()) < 0) {
    }
    ::close(in[1]);
    TerminalRun r;
    // The loop ends only when both outputs report end of file or an error, so output written just
    // before exit is not lost.
    bool term_open = true, out_open = true;
    char buf[4096];
    while (term_open || out_open) {
        pollfd fds[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
        // After 20 seconds without any event, or if poll fails, the loop stops with whatever has
        // been read so far.
        if (::poll(fds, 2, 20000) <= 0) break;
        // revents can hold POLLHUP without POLLIN. The read that follows then returns 0 or fails,
        // which marks that side closed.
        if (term_open && fds[0].revents) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                term_open = false;  // EIO once the program has closed it
            else
                r.terminal.append(buf, static_cast<std::size_t>(n));
        }
        // The same handling for standard output: a read of 0 bytes or an error ends this side.
        if (out_open && fds[1].revents) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                out_open = false;
            else
                r.out.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(master);
    ::close(out[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A signal is reported as 128 plus its number, as a shell would show it. For example, a
    // program killed by signal 9 gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// Each test gets its own temporary home, passed to every run as HOME.
class FrontEnds : public ::testing::Test {
  protected:
    ProgramRun run(std::vector<std::string> args, const std::string& input = "") {
        return kaldren::test::run_program(kBinary, args, input, home_.path());
    }
    fs::path home() const { return home_.path(); }
    // Creating the folder again when it already exists is harmless, so drive() can be called any
    // number of times.
    fs::path drive() {
        fs::create_directories(home() / "drive");
        return home() / "drive";
    }
    // Random bytes of the given size under home/work. 12 << 20 is 12 MiB, which the progress line
    // shows as 12.0 MB.
    fs::path big_file(const std::string& name, std::size_t size) {
        fs::create_directories(home() / "work");
        kaldren::test::write_bytes(home() / "work" / name, kaldren::test::random_data(size));
        return home() / "work" / name;
    }
    kaldren::test::TempDir home_;
};

// A carriage return, then the terminal sequence that erases to the end of the line. The progress
// line is drawn after this, and this also removes it.
constexpr char kErase[] = "\r\x1b[K";

}  // namespace

TEST_F(FrontEnds, VersionNamesTheProgram) {
    const ProgramRun r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kaldren 4.0\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(FrontEnds, ARunningSubCommandMapsNoQtAndTheProgramNeedsNone) {
    // The program's own needs: Qt only in the window module.
    const ProgramRun ldd_program =
        kaldren::test::run_program("/usr/bin/ldd", {kBinary}, "", home());
    // The binary itself links no Qt library; only the optional module beside it may do so.
    EXPECT_EQ(ldd_program.out.find("libQt"), std::string::npos) << ldd_program.out;
    const fs::path module = kBinary.parent_path() / "kaldren-window.so";
    if (fs::exists(module)) {
        const ProgramRun ldd_module =
            kaldren::test::run_program("/usr/bin/ldd", {module.string()}, "", home());
        EXPECT_NE(ldd_module.out.find("libQt6Widgets"), std::string::npos) << ldd_module.out;
    }

    // A sub-command stopped at its password prompt, its mappings read.
    const fs::path file = big_file("v.bin", 100);
    kaldren::test::RunningProgram p(kBinary, {"verify", file.string(), "--usb", drive().string()},
                                    home());
    // The program is blocked on its password prompt here, so every library the sub-command loads
    // is already mapped.
    ASSERT_TRUE(p.wait_until_reading_input(std::chrono::seconds(10)));
    const std::string maps = slurp("/proc/" + std::to_string(p.pid()) + "/maps");
    // The libcrypto line shows the maps file was actually read, which gives the two checks after
    // it meaning.
    EXPECT_NE(maps.find("libcrypto"), std::string::npos) << "maps not readable?\n" << maps;
    EXPECT_EQ(maps.find("libQt"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("kaldren-window"), std::string::npos) << maps;
    p.send_input("pw\n");
    // Status 1, because random bytes are not a container.
    EXPECT_EQ(p.collect().status, 1);  // not a container
}

TEST_F(FrontEnds, WithoutQtOnTheMachineEverySubCommandRunsAndTheWindowSaysWhy) {
    if (!kaldren::test::is_root() || !fs::exists("/usr/bin/unshare"))
        GTEST_SKIP() << "SKIPPED: hiding Qt's libraries needs root and unshare (a mount namespace)";
    // In a mount namespace of its own, every Qt library of the machine is
    // replaced by an empty file, as on a server that never installed Qt.
    const fs::path w = home() / "work";
    fs::create_directories(w);
    std::ofstream(w / "a.txt") << "plain";
    // set -e makes the script fail on any command except the window, whose failure is caught and
    // echoed with its status. Every Qt 6 library path is resolved and hidden by binding /dev/null
    // over it.
    const std::string script = R"(
        set -e
        hidden=0
        for f in $(ldconfig -p | awk '/libQt6/ {print $NF}' | xargs -r readlink -f | sort -u); do
            mount --bind /dev/null "$f"; hidden=$((hidden + 1))
        done
        echo "hidden $hidden"
        K="$1"; D="$2"; W="$3"
        "$K" --version
        "$K" status
        printf 'pw\npw\n' | "$K" encrypt "$W/a.txt" --usb "$D"
        printf 'pw\n' | "$K" verify "$W/a.txt.kaldren" --usb "$D"
        printf 'pw\n' | "$K" decrypt "$W/a.txt.kaldren" --usb "$D"
        cat "$W/a.txt"; echo
        QT_QPA_PLATFORM=offscreen "$K" || echo "window status $?"
    )";
    // The mount namespace is private, so the binds affect only this script. After the script comes
    // "sh", which becomes $0; the binary, drive and work folder become $1, $2 and $3.
    const ProgramRun r =
        kaldren::test::run_program("/usr/bin/unshare",
                                   {"--mount", "--propagation", "private", "/bin/sh", "-c", script,
                                    "sh", kBinary.string(), drive().string(), w.string()},
                                   "", home());
    if (r.err.find("unshare failed") != std::string::npos)
        GTEST_SKIP() << "SKIPPED: no mount namespaces here: " << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // "hidden 0" means no Qt library was hidden, so the rest of the test would prove nothing.
    EXPECT_EQ(r.out.find("hidden 0"), std::string::npos) << "no Qt library found to hide";
    for (const char* line : {"kaldren 4.0\n", "[×] No USB binding configured.\n",
                             "[✓] Encrypted → ", "[✓] ✓  Integrity OK  ·  Format v1",
                             "[✓] Decrypted → ", "\nplain\n", "window status 1\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out << r.err;
    // The message depends on whether this build produced the window module.
    if (fs::exists(kBinary.parent_path() / "kaldren-window.so")) {
        EXPECT_NE(r.err.find("[KALDREN FATAL] The window cannot start: "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("It needs the Qt 6 libraries"), std::string::npos) << r.err;
    } else {  // a build without the window
        EXPECT_NE(r.err.find("[KALDREN FATAL] The window is not installed"), std::string::npos)
            << r.err;
    }
    EXPECT_NE(r.err.find("The command line works without it"), std::string::npos) << r.err;
}

TEST_F(FrontEnds, ProgressLineOnATerminalIsLiveAndErasedAtTheEnd) {
    const fs::path file = big_file("big.bin", 12 << 20);
    const std::string usb = drive().string();

    TerminalRun r = run_on_terminal({"encrypt", file.string(), "--usb", usb}, "pw\npw\n", home());
    EXPECT_EQ(r.status, 0) << r.terminal;
    EXPECT_EQ(r.out, "[✓] Encrypted → " + file.string() + ".kaldren\n");
    // Drawn from its start, each time over the last, and erased at the end.
    EXPECT_TRUE(r.terminal.starts_with(kErase)) << r.terminal;
    EXPECT_NE(r.terminal.find(" / 12.0 MB  "), std::string::npos) << r.terminal;
    EXPECT_TRUE(r.terminal.ends_with(kErase)) << r.terminal;
    EXPECT_EQ(r.terminal.find('\n'), std::string::npos) << "the line never scrolls";

    const fs::path container = file.string() + ".kaldren";
    r = run_on_terminal({"verify", container.string(), "--usb", usb}, "pw\n", home());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.terminal.find("%"), std::string::npos) << r.terminal;
    EXPECT_TRUE(r.terminal.ends_with(kErase)) << r.terminal;

    r = run_on_terminal({"decrypt", container.string(), "--usb", usb}, "pw\n", home());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[✓] Decrypted → " + file.string() + "\n");
    EXPECT_NE(r.terminal.find(" / 12.0 MB  "), std::string::npos) << r.terminal;
    EXPECT_TRUE(r.terminal.ends_with(kErase)) << r.terminal;

    // A folder counts its files too, whatever their size.
    fs::create_directories(home() / "tree");
    // Three one-byte files: the [i/n] counter advances per file, whatever the file sizes.
    for (const char* n : {"x", "y", "z"}) std::ofstream(home() / "tree" / n) << n;
    r = run_on_terminal({"encrypt", (home() / "tree").string(), "--usb", usb}, "pw\npw\n", home());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.terminal.find("[1/3]  "), std::string::npos) << r.terminal;
    EXPECT_NE(r.terminal.find("[3/3]  "), std::string::npos) << r.terminal;
    EXPECT_TRUE(r.terminal.ends_with(kErase)) << r.terminal;
    EXPECT_NE(r.out.find("[✓] 3 file(s) encrypted.\n"), std::string::npos) << r.out;
}

TEST_F(FrontEnds, OffATerminalNothingExtraIsPrinted) {
    const fs::path file = big_file("big.bin", 12 << 20);
    const std::string usb = drive().string();
    ProgramRun r = run({"encrypt", file.string(), "--usb", usb}, "pw\npw\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[✓] Encrypted → " + file.string() + ".kaldren\n");
    EXPECT_EQ(r.err, "");
    r = run({"verify", file.string() + ".kaldren", "--usb", usb}, "pw\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("[✓] ✓  Integrity OK")) << r.out;

    fs::create_directories(home() / "tree");
    for (const char* n : {"x", "y"}) std::ofstream(home() / "tree" / n) << n;
    r = run({"encrypt", (home() / "tree").string(), "--usb", usb}, "pw\npw\n");
    EXPECT_EQ(r.err, "");
    // Without a terminal, no carriage return appears and standard error stays empty.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("[✓] 2 file(s) encrypted.\n")) << r.out;
}

// With index and files both 0 there is no [i/n] prefix. In the third case, 1536 of 4096 bytes is
// 37.5%, shown as 37. The rate is 1536 bytes in 1 s, shown as 1.5 KB/s, and the 2560 bytes left
// take about 1.7 s, shown as 0:01. A total of 0 shows 100%, and a width of 12 cuts the text after
// 12 characters.
TEST(ProgressLineText, ShowsBytesPercentRateAndTimeLeftWithinTheWidth) {
    struct Case {
        std::uint64_t done, total;
        double seconds;
        std::size_t index, files, width;
        const char* text;
    } cases[] = {
        {512ull << 20, 1ull << 30, 2.0, 0, 0, 200, "512.0 MB / 1.0 GB  50%  256.0 MB/s  0:02 left"},
        {3 << 20, 12 << 20, 0.2, 0, 0, 200, "3.0 MB / 12.0 MB  25%"},  // too early for a rate
        {1536, 4096, 1.0, 3, 10, 200, "[3/10]  1.5 KB / 4.0 KB  37%  1.5 KB/s  0:01 left"},
        {0, 0, 0.0, 1, 1, 200, "[1/1]  0.0 B / 0.0 B  100%"},
        {512ull << 20, 1ull << 30, 2.0, 0, 0, 12, "512.0 MB / 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine::text(c.done, c.total, c.seconds, c.index, c.files, c.width),
                  c.text);
}
