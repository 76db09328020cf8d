// The command line end to end: the built program run with a temporary HOME,
// passwords piped on standard input, every line and exit status checked.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/file_io.h"
#include "engine/container_format.h"
#include "support/mounts.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using kaldren::test::ProgramRun;
using kaldren::test::read_bytes;
using kaldren::test::write_bytes;

namespace {

// Path of the built program, taken from the KALDREN_BINARY definition the build supplies. Every
// fixture starts with it in binary_, and one test swaps in a copy.
const fs::path kBinary = KALDREN_BINARY;

// The whole standard output of status on a fresh home: no binding, zero counters, bytes shown with
// one decimal and a unit, and portable mode off. It is compared with EXPECT_EQ, so any change in
// spacing or wording fails the test.
const char* kNoBinding =
    "[×] No USB binding configured.\n"
    "    Files encrypted:  0\n"
    "    Files decrypted:  0\n"
    "    Bytes encrypted:  0.0 B\n"
    "    Portable mode:    no\n";

// Each test gets its own temporary home_. Every run passes that folder as HOME, so configuration
// lands under home()/.kaldren and no state carries over between tests.
class Cli : public ::testing::Test {
  protected:
    // The input text is piped to standard input with one line per prompt, for example "pw\npw\n"
    // for a password and its confirmation. The result holds the exit status, standard output and
    // standard error.
    ProgramRun run(std::vector<std::string> args, const std::string& input = "") {
        return kaldren::test::run_program(binary_, args, input, home_.path());
    }
    fs::path home() const { return home_.path(); }
    // A folder that stands in for the drive when it is named with --usb.
    fs::path drive() {
        // create_directories does nothing when the folder already exists, so repeated calls return
        // the same folder with its contents intact.
        fs::create_directories(home() / "drive");
        return home() / "drive";
    }
    // Writes content with no trailing newline and replaces any earlier file of that name. The loop
    // in AttemptsAreDecimalDigitsOnly relies on this to recreate limit.txt after each encryption
    // removes it.
    fs::path file(const std::string& name, const std::string& content) {
        fs::create_directories(home() / "work");
        std::ofstream(home() / "work" / name) << content;
        return home() / "work" / name;
    }
    std::string text(const fs::path& p) {
        auto b = read_bytes(p);
        return std::string(b.begin(), b.end());
    }
    kaldren::test::TempDir home_;
    // Not const, so a test can point run at a copied program.
    fs::path binary_ = kBinary;
};

}  // namespace

TEST_F(Cli, StatusWithoutBindingAndHelpAndUsageErrors) {
    ProgramRun r = run({"status"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kNoBinding);
    EXPECT_EQ(r.err, "");
    // Even status on an empty home creates the configuration folders, down to attempts.
    EXPECT_TRUE(fs::is_directory(home() / ".kaldren" / "attempts"));

    // A help flag before or after a sub-command gives status 0 with the usage on standard output.
    for (std::vector<std::string> help :
         {std::vector<std::string>{"-h"}, {"--help"}, {"encrypt", "-h"}, {"bind-usb", "--help"}}) {
        r = run(help);
        EXPECT_EQ(r.status, 0) << help.back();
        EXPECT_NE(r.out.find("Usage: kaldren"), std::string::npos) << r.out;
    }
    r = run({"encrypt", "--help"});
    EXPECT_NE(r.out.find("Max decryption attempts (0=unlimited)"), std::string::npos);
    EXPECT_NE(r.out.find("Also prompt for a duress/decoy password"), std::string::npos);

    // No arguments at all open the window; without a display that fails cleanly.
    r = run({});
    // Without a display the program exits with status 1, and standard error starts with the fatal
    // prefix.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("[KALDREN FATAL] ")) << r.err;

    // Arguments without a sub-command: the help, status 0.
    r = run({"--"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: kaldren"), std::string::npos) << r.out;

    // Covered here are an unknown command, a missing path, non-integer limits, --attempts on
    // decrypt, --usb on status, and bind-usb with no path. Each must give status 2, print nothing
    // on standard output, and print exactly one usage line plus one error line on standard error.
    for (std::vector<std::string> bad : {std::vector<std::string>{"frobnicate"},
                                         {"encrypt"},
                                         {"encrypt", "x", "--attempts", "abc"},
                                         {"encrypt", "x", "--attempts", "2.5"},
                                         {"decrypt", "x", "--attempts", "3"},
                                         {"status", "--usb", "x"},
                                         {"bind-usb"}}) {
        r = run(bad);
        EXPECT_EQ(r.status, 2) << bad.front();
        EXPECT_EQ(r.out, "");
        // The usage, then one error line.
        EXPECT_TRUE(
            std::regex_match(r.err, std::regex("Usage: kaldren[^\n]*\nkaldren: error: [^\n]+\n")))
            << r.err;
    }
}

TEST_F(Cli, EncryptVerifyDecryptAFileWithPipedPasswords) {
    const fs::path f = file("report.txt", "quarterly numbers");
    const std::string usb = drive().string();
    // Encrypting asks for the password twice. Afterwards the plain file is gone and the container
    // sits at the same name plus ".kaldren".
    ProgramRun r = run({"encrypt", f.string(), "--usb", usb}, "s3cret\ns3cret\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[✓] Encrypted → " + f.string() + ".kaldren\n");
    EXPECT_FALSE(fs::exists(f));

    r = run({"verify", f.string() + ".kaldren", "--usb", usb}, "s3cret\n");
    EXPECT_EQ(r.status, 0);
    // 17.0 B is the length of "quarterly numbers": 9 + 1 + 7 = 17 characters.
    EXPECT_EQ(r.out,
              "[✓] ✓  Integrity OK  ·  Format v1  ·  AES-256-GCM  ·  Attempts limit: ∞  ·  "
              "Payload: 17.0 B\n");
    // A failed verify reports on standard output, not standard error, and exits with 1.
    r = run({"verify", f.string() + ".kaldren", "--usb", usb}, "wrong\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[×] ✕  Authentication failed — wrong password or USB, or file corrupted.\n");

    r = run({"decrypt", f.string() + ".kaldren", "--usb", usb}, "s3cret\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[✓] Decrypted → " + f.string() + "\n");
    EXPECT_EQ(text(f), "quarterly numbers");

    // Counters persist across runs in the same home: one encryption, one decryption and 17 bytes.
    r = run({"status"});
    EXPECT_NE(
        r.out.find(
            "    Files encrypted:  1\n    Files decrypted:  1\n    Bytes encrypted:  17.0 B\n"),
        std::string::npos)
        << r.out;
}

TEST_F(Cli, FoldersPrintProgressCountsAndErrors) {
    file("a.txt", "A");
    fs::create_directories(home() / "work" / "sub");
    std::ofstream(home() / "work" / "sub" / "b.txt") << "B";
    const std::string usb = drive().string();
    const std::string folder = (home() / "work").string();

    // One password pair serves the whole folder. Files in sub-folders are counted too, and
    // progress lines show only file names in the form [i/N].
    ProgramRun r = run({"encrypt", folder, "--usb", usb}, "pw\npw\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  [1/2] a.txt\n  [2/2] b.txt\n[✓] 2 file(s) encrypted.\n");

    // No input is given, so the refusal comes before any prompt.
    r = run({"verify", folder, "--usb", usb});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[×] Verify requires a single file.\n");

    // A single wrong password is used for both files. Each failure goes to standard error with the
    // file name, and the summary counts only successes.
    r = run({"decrypt", folder, "--usb", usb}, "bad\n");
    EXPECT_EQ(r.status, 0);  // a finished batch succeeds even when its files failed
    EXPECT_EQ(r.out, "  [1/2] a.txt.kaldren\n  [2/2] b.txt.kaldren\n[✓] 0 file(s) decrypted.\n");
    EXPECT_EQ(
        r.err,
        "  [!] a.txt.kaldren: Authentication failed.\nWrong password or unauthorised USB drive.\n"
        "  [!] b.txt.kaldren: Authentication failed.\nWrong password or unauthorised USB drive.\n");
}

TEST_F(Cli, DuressAttemptsAndCooldown) {
    const std::string usb = drive().string();
    const fs::path f = file("secret.txt", "the real thing");
    // The input carries four lines: the real password and its confirmation, then the duress
    // password and its confirmation.
    ProgramRun r = run({"encrypt", f.string(), "--usb", usb, "--duress", "--attempts", "3"},
                       "real\nreal\nfake\nfake\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path c = f.string() + ".kaldren";
    // Byte 8 of the container is the format version, which the comment ties to the decoy slot.
    EXPECT_EQ(read_bytes(c)[8], 3);  // version 3 with a decoy slot

    // The duress password opens the empty decoy.
    r = run({"decrypt", c.string(), "--usb", usb}, "fake\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Opening the decoy writes an empty plaintext, so the real content stays hidden.
    EXPECT_EQ(fs::file_size(f), 0u);

    const fs::path g = file("locked.txt", "data");
    r = run({"encrypt", g.string(), "--usb", usb, "--attempts", "3"}, "pw\npw\n");
    ASSERT_EQ(r.status, 0);
    const fs::path gc = g.string() + ".kaldren";
    const std::string state = (home() / ".kaldren" / "brute_state.json").string();
    const char* expected[] = {
        "[×] Authentication failed: Authentication failed.\nAttempts remaining: 2 / 3\n",
        "[×] Authentication failed: Authentication failed.\nAttempts remaining: 1 / 3\n",
        "[×] ACCESS BLOCKED: Maximum attempts (3) exceeded.\nFurther decryption attempts are "
        "blocked.\n",
    };
    // With a limit of 3, the first two wrong tries report 2 and 1 left, and the third blocks.
    // Rewriting brute_state.json resets only the cooldown, so the attempt count survives between
    // runs.
    for (const char* want : expected) {
        r = run({"decrypt", gc.string(), "--usb", usb}, "wrong\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, want);
        // Clear the cooldown so the next try may start at once.
        std::ofstream(state) << R"({"fail_count": 0, "last_fail_ts": 0.0})";
    }
    // Once blocked, even the right password is refused.
    r = run({"decrypt", gc.string(), "--usb", usb}, "pw\n");
    EXPECT_EQ(r.err,
              "[×] ACCESS BLOCKED: Maximum attempts (3) exceeded.\nFurther decryption attempts are "
              "blocked.\n");

    // During a cooldown decrypt and verify refuse before any prompt; encrypt is unaffected.
    std::ofstream(state) << R"({"fail_count": 4, "last_fail_ts": 9999999999.0})";
    // A fail count of 4 with a timestamp far in the future keeps the cooldown active. No input is
    // piped, which shows the refusal comes before the prompt. The wait is printed as whole
    // seconds.
    for (const char* cmd : {"decrypt", "verify"}) {
        r = run({cmd, gc.string(), "--usb", usb});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(std::regex_match(
            r.err, std::regex("\\[!\\] Cooldown active — wait [0-9]+s before retrying\\.\n")))
            << r.err;
    }
    r = run({"status"});
    EXPECT_NE(r.out.find("    Cooldown active:  "), std::string::npos);
    const fs::path h = file("free.txt", "x");
    // Encryption ignores the cooldown.
    r = run({"encrypt", h.string(), "--usb", usb}, "p\np\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// A limit is stored in the container for good, so it is read as decimal
// digits and nothing else: no octal, no hexadecimal, no sign, no spaces.
TEST_F(Cli, AttemptsAreDecimalDigitsOnly) {
    const std::string usb = drive().string();
    // A stored value of -1 marks a value that must be rejected as a usage error. The rest give the
    // limit expected in the header; "010" becoming 10 shows there is no octal reading, and leading
    // zeros are accepted.
    const struct {
        std::string value;
        int stored;  // -1: a usage error
    } cases[] = {
        {"010", 10}, {"7", 7},    {"0", 0},       {"00065535", 65535}, {"0x10", -1}, {"0X10", -1},
        {"+5", -1},  {"-1", -1},  {" 5", -1},     {"5 ", -1},          {"", -1},     {"0b11", -1},
        {"1e2", -1}, {"1_0", -1}, {"\u0665", -1}, {"\x1b[2J", -1},
    };
    for (const auto& c : cases) {
        const fs::path f = file("limit.txt", "data");
        ProgramRun r =
            run({"encrypt", f.string(), "--usb", usb, "--attempts", c.value}, "pw\npw\n");
        // Besides the usage checks, the escape byte from "\x1b[2J" must not reach standard error,
        // and the file must keep its content.
        if (c.stored < 0) {
            EXPECT_EQ(r.status, 2) << c.value;
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(std::regex_match(
                r.err,
                std::regex("Usage: kaldren encrypt[^\n]*\nkaldren: error: --attempts: [^\n]+\n")))
                << r.err;
            EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
            EXPECT_EQ(text(f), "data");
            continue;
        }
        // The container is removed so each iteration starts with only the freshly written plain
        // file.
        ASSERT_EQ(r.status, 0) << c.value << r.err;
        const fs::path container = f.string() + ".kaldren";
        EXPECT_EQ(kaldren::read_header(read_bytes(container)).max_attempts, c.stored) << c.value;
        fs::remove(container);
    }
    // Digits beyond any limit are a number out of range, not a usage error.
    const fs::path f = file("limit.txt", "data");
    // Too many digits are still a valid decimal string, so parsing passes and the encryption step
    // fails with status 1.
    ProgramRun r = run(
        {"encrypt", f.string(), "--usb", usb, "--attempts", "99999999999999999999999"}, "pw\npw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("[×] Encryption failed: ")) << r.err;
    EXPECT_EQ(text(f), "data");
}

TEST_F(Cli, RefusalsLeaveFilesUntouched) {
    const std::string usb = drive().string();
    const fs::path f = file("keep.txt", "keep");
    // 70000 is above 65535, the largest value accepted in the previous test, so encryption fails
    // and the file stays.
    ProgramRun r = run({"encrypt", f.string(), "--usb", usb, "--attempts", "70000"}, "pw\npw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("[×] Encryption failed: ")) << r.err;
    EXPECT_EQ(text(f), "keep");

    r = run({"encrypt", f.string(), "--usb", usb}, "pw\nPW\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[×] Passwords do not match.\n");
    r = run({"encrypt", f.string(), "--usb", usb, "--duress"}, "pw\npw\nd1\nd2\n");
    EXPECT_EQ(r.err, "[×] Duress passwords do not match.\n");
    // Standard input ends before the confirmation can be read.
    r = run({"encrypt", f.string(), "--usb", usb}, "only-one-line\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No password given"), std::string::npos) << r.err;
    EXPECT_EQ(text(f), "keep");

    // A missing path is refused before any prompt, since no input is piped.
    r = run({"encrypt", (home() / "nope").string(), "--usb", usb});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[×] Path not found: " + (home() / "nope").string() + "\n");

    // No binding, and an empty --usb counts as none.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"decrypt", f.string()}, {"verify", f.string(), "--usb", ""}}) {
        // Without a binding, an omitted --usb and an empty --usb give the same message.
        r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[×] No USB binding found. Use `kaldren bind-usb <path>` first.\n");
    }
    // A binding whose drive is not connected (a folder is never a listed drive).
    r = run({"bind-usb", usb});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("\\[✓\\] USB bound — ID: [0-9a-f]{64}\n")))
        << r.out;
    r = run({"encrypt", f.string(), "--usb", ""});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not connected"), std::string::npos) << r.err;
    EXPECT_EQ(text(f), "keep");
    r = run({"status"});
    // Offset 17 is the length of "[!] USB binding: ". The expected prefix is built from the output
    // itself, so only the shape is checked: 16 ID characters, an ellipsis and "(NOT CONNECTED)".
    EXPECT_TRUE(
        r.out.starts_with("[!] USB binding: " + r.out.substr(17, 16) + "…  (NOT CONNECTED)\n"))
        << r.out;

    r = run({"bind-usb", (home() / "absent").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[×] Failed to read device identifier.\n");
}

TEST_F(Cli, BoundDriveOnARealMount) {
    kaldren::test::TmpfsMount mount("4m");
    // Mounting a tmpfs can fail, for example without privileges. In that case the test is skipped
    // and the mount's reason is shown.
    if (!mount.ok()) GTEST_SKIP() << "real-drive test skipped: " << mount.reason();
    ProgramRun r = run({"bind-usb", mount.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Extracts the 64-character ID that follows "ID: ".
    const std::string id = r.out.substr(r.out.find("ID: ") + 4, 64);
    r = run({"status"});
    EXPECT_TRUE(r.out.starts_with("[✓] USB binding: " + id.substr(0, 16) + "…  (connected at " +
                                  mount.path().string() + ")\n"))
        << r.out;

    const fs::path f = file("m.txt", "mounted");
    // Neither run names a drive: one omits --usb and the other passes it empty. Both use the bound
    // mount found by status.
    r = run({"encrypt", f.string()}, "pw\npw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"decrypt", f.string() + ".kaldren", "--usb", ""}, "pw\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text(f), "mounted");
}

TEST_F(Cli, PortableInitCreatesTheFlagBesideACopiedProgram) {
    kaldren::test::TempDir program_dir;
    const fs::path copy = program_dir.path() / "kaldren";
    fs::copy_file(kBinary, copy);
    // All later runs use the copy, so the flag is created beside it rather than beside the build
    // output.
    binary_ = copy;
    ProgramRun r = run({"portable-init"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[✓] Portable flag created: " + (program_dir.path() / ".kaldren_portable").string() +
                  "\n    Restart KALDREN — config will be stored next to the script.\n");
    EXPECT_TRUE(fs::exists(program_dir.path() / ".kaldren_portable"));
    // Once the flag exists, status reports portable mode, and a .kaldren_config folder appears
    // beside the copied program.
    r = run({"status"});
    EXPECT_NE(r.out.find("    Portable mode:    yes\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_directory(program_dir.path() / ".kaldren_config"));
    // Running it again keeps the flag.
    EXPECT_EQ(run({"portable-init"}).status, 0);
}
