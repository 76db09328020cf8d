// A file name may hold any byte but "/" and NUL. Whatever it holds, the
// command line prints it escaped: it cannot move the cursor, clear or retitle
// the terminal, or fake a line of its own; and its audit lines stay whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/audit_log.h"
#include "core/paths.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;
using kaldren::test::ProgramRun;

namespace {

struct Name {
    std::string raw, shown, audited;
};

const Name kNames[] = {
    {"a\n[\u2713] Decrypted \u2192 x", "a\\n[\u2713] Decrypted \u2192 x",
     "a\ufffd[\u2713] Decrypted \u2192 x"},
    {"b\rcover", "b\\rcover", "b\ufffdcover"},
    {"c\x1b[2J\x1b]0;pwned\x07", "c\\x1b[2J\\x1b]0;pwned\\x07", "c\ufffd[2J\ufffd]0;pwned\ufffd"},
    {"d\x7f\x7f", "d\\x7f\\x7f", "d\ufffd\ufffd"},
    {"e|OK|x", "e|OK|x", "e|OK|x"},
    {"f\u009b31m", "f\\u009b31m", "f\ufffd31m"},
};

// Nothing in the output that a terminal would take for a control: only
// printable text and the line feeds of the program's own lines.
void expect_printable(const std::string& text) {
    for (unsigned char c : text) EXPECT_TRUE((c >= 0x20 && c != 0x7f) || c == '\n') << int(c);
    for (unsigned char c1 = 0x80; c1 <= 0x9f; ++c1)
        EXPECT_EQ(text.find(std::string{'\xc2', static_cast<char>(c1)}), std::string::npos);
}

class ConsoleNames : public test::TempHome {
  protected:
    ProgramRun run(std::vector<std::string> args, const std::string& input = "") {
        ProgramRun r = test::run_program(KALDREN_BINARY, args, input, home());
        expect_printable(r.out);
        expect_printable(r.err);
        return r;
    }
};

}  // namespace

TEST_F(ConsoleNames, NamesArePrintedEscapedAndAuditedWhole) {
    const fs::path drive = home() / "drive", work = home() / "work";
    fs::create_directories(drive);
    fs::create_directories(work);
    const std::string usb = drive.string();

    std::size_t index = 0;
    for (const Name& n : kNames) {
        const fs::path f = work / n.raw;
        std::ofstream(f) << "content " << index++;
        const ProgramRun r = run({"encrypt", f.string(), "--usb", usb}, "pw\npw\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "[✓] Encrypted → " + (work / n.shown).string() + ".kaldren\n");
    }

    // A batch prints each name in its progress line and in its error line.
    ProgramRun r = run({"decrypt", work.string(), "--usb", usb}, "wrong\n");
    EXPECT_EQ(r.status, 0);
    for (const Name& n : kNames) {
        EXPECT_NE(r.out.find("] " + n.shown + ".kaldren\n"), std::string::npos) << n.shown;
        EXPECT_NE(r.err.find("  [!] " + n.shown +
                             ".kaldren: Authentication failed.\nWrong password or unauthorised "
                             "USB drive.\n"),
                  std::string::npos)
            << n.shown;
    }
    // One line per file and the count line; one error of two lines per file.
    const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(lines(r.out), std::ssize(kNames) + 1) << r.out;
    EXPECT_EQ(lines(r.err), 2 * std::ssize(kNames)) << r.err;
    EXPECT_EQ(r.out.find("\n[✓] Decrypted"), std::string::npos);

    // The right password through the single-file path, once the batch's
    // cooldown is cleared.
    std::ofstream(BRUTE_STATE_FILE) << R"({"fail_count": 0, "last_fail_ts": 0.0})";
    const Name& first = kNames[0];
    r = run({"decrypt", (work / first.raw).string() + ".kaldren", "--usb", usb}, "pw\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[✓] Decrypted → " + (work / first.shown).string() + "\n");

    r = run({"decrypt", (work / ("gone\x1b[2J")).string(), "--usb", usb}, "pw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[×] Path not found: " + (work / "gone\\x1b[2J").string() + "\n");

    // Every event is one valid line naming the file with its controls replaced.
    std::vector<std::string> failed, decrypted;
    const std::vector<AuditEntry> log = load_audit_log();
    const std::string log_text = [] {
        std::ifstream f(AUDIT_LOG_FILE, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    EXPECT_EQ(std::count(log_text.begin(), log_text.end(), '\n'), std::ssize(log));
    ASSERT_EQ(log.size(), 2 * std::size(kNames) + 1);
    for (const AuditEntry& e : log) {
        EXPECT_TRUE(e.valid) << e.target;
        if (e.operation == "DECRYPT" && e.result == "FAIL") failed.push_back(e.target);
        if (e.operation == "DECRYPT" && e.result == "OK") decrypted.push_back(e.target);
    }
    for (const Name& n : kNames) {
        EXPECT_EQ(std::count(failed.begin(), failed.end(), n.audited + ".kaldren"), 1) << n.shown;
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const AuditEntry& e) {
                                    return e.operation == "ENCRYPT" && e.target == n.audited;
                                }),
                  1)
            << n.shown;
    }
    EXPECT_EQ(decrypted, std::vector<std::string>{first.audited + ".kaldren"});
}

// Refusals name the file, and the folder it is in, escaped the same way: the
// error stays one line, whatever the names hold.
TEST_F(ConsoleNames, RefusalsNameTheirFilesEscaped) {
    const fs::path drive = home() / "drive";
    fs::create_directories(drive);
    for (const Name& n : kNames) {
        const fs::path folder = home() / n.raw;
        fs::create_directories(folder);
        std::ofstream(folder / "f") << "x";
        std::ofstream(folder / "f.kaldren") << "older container";
        fs::create_symlink(folder / "f", folder / "link");

        ProgramRun r =
            run({"encrypt", (folder / "f").string(), "--usb", drive.string()}, "pw\npw\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[×] Encryption failed: '" + (home() / n.shown / "f.kaldren").string() +
                             "' already exists. Move or rename it first: KALDREN never replaces "
                             "an existing file.\n");

        r = run({"encrypt", (folder / "link").string(), "--usb", drive.string()}, "pw\npw\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("'" + (home() / n.shown / "link").string() + "'"), std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}
