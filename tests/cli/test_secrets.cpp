// After a full session with known passwords, no password text appears in any
// file the program wrote, in what it printed, or in its audit log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "access/reset_password.h"
#include "backup/backup_store.h"
#include "core/paths.h"
#include "support/run_program.h"
#include "support/running_program.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using kaldren::test::ProgramRun;

namespace {

const std::vector<std::string> kSecrets = {"Alpha-Secret-7731",  "Duress-Secret-5519",
                                           "Backup-Secret-2288", "Backup-Next-9034",
                                           "Reset-Secret-4410",  "Wrong-Guess-6602"};

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(Secrets, NoPasswordReachesAFileTheConsoleOrTheAuditLog) {
    kaldren::test::TempDir home;
    const fs::path drive = home.path() / "drive", work = home.path() / "work";
    fs::create_directories(drive);
    fs::create_directories(work / "sub");
    std::ofstream(work / "a.txt") << "alpha";
    std::ofstream(work / "sub" / "b.txt") << "bravo";
    const std::string usb = drive.string();
    std::string printed;
    auto run = [&](std::vector<std::string> args, const std::string& in) {
        ProgramRun r = kaldren::test::run_program(KALDREN_BINARY, args, in, home.path());
        printed += r.out + r.err;
        return r;
    };
    const std::string& pw = kSecrets[0];
    EXPECT_EQ(run({"bind-usb", usb}, "").status, 0);
    EXPECT_EQ(run({"encrypt", work.string(), "--usb", usb, "--duress", "--attempts", "5"},
                  pw + "\n" + pw + "\n" + kSecrets[1] + "\n" + kSecrets[1] + "\n")
                  .status,
              0);
    run({"verify", (work / "a.txt.kaldren").string(), "--usb", usb}, pw + "\n");
    run({"decrypt", (work / "a.txt.kaldren").string(), "--usb", usb}, kSecrets[5] + "\n");
    std::ofstream(home.path() / ".kaldren" / "brute_state.json")
        << R"({"fail_count": 0, "last_fail_ts": 0.0})";
    EXPECT_EQ(run({"decrypt", work.string(), "--usb", usb}, pw + "\n").status, 0);
    run({"status"}, "");

    // The engine's backup store and reset password, in this process, under the same HOME.
    kaldren::init_paths(home.path(), home.path());
    const auto created =
        kaldren::create_backup({(work / "a.txt").string()}, "session", kSecrets[2]);
    ASSERT_TRUE(created.ok) << created.message;
    const auto index = kaldren::_load_backup_index();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_TRUE(kaldren::change_backup_password(index[0].id, kSecrets[2], kSecrets[3]).ok);
    EXPECT_FALSE(kaldren::restore_backup(index[0].id, kSecrets[5], std::nullopt).ok);
    EXPECT_TRUE(
        kaldren::restore_backup(index[0].id, kSecrets[3], (home.path() / "out").string()).ok);
    kaldren::create_reset_password(usb, kSecrets[4]);
    kaldren::do_reset_counters(usb, kSecrets[5]);

    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(home.path())) {
        if (!e.is_regular_file()) continue;
        ++files;
        const std::string content = slurp(e.path());
        for (const std::string& s : kSecrets)
            EXPECT_EQ(content.find(s), std::string::npos) << s << " found in " << e.path();
    }
    EXPECT_GT(files, 8u);
    for (const std::string& s : kSecrets) EXPECT_EQ(printed.find(s), std::string::npos) << s;
}

namespace {

// Who owns a process's /proc entries: its user while it may be dumped, root
// once it made itself non-dumpable.
uid_t proc_owner(pid_t pid) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &st) != 0) return -1;
    return st.st_uid;
}

std::string core_limit_line(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(f, line);)
        if (line.starts_with("Max core file size")) return line;
    return "";
}

}  // namespace

// While the program holds a password it cannot be dumped to a core file, and
// another process of the same user can neither trace it nor read its memory.
TEST(Secrets, TheRunningProgramCannotBeDumped) {
    const fs::path setpriv = "/usr/bin/setpriv";
    if (!kaldren::test::is_root() || !fs::exists(setpriv))
        GTEST_SKIP() << "needs root and setpriv to run the program as an ordinary user";
    kaldren::test::TempDir home;
    const fs::path drive = home.path() / "drive", file = home.path() / "f.txt";
    fs::create_directories(drive);
    std::ofstream(file) << "x";
    for (const fs::path& p : {home.path(), drive, file})
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};

    // An ordinary program started the same way can be dumped: the check sees a difference.
    std::vector<std::string> args = as_nobody;
    args.push_back("/bin/cat");
    kaldren::test::RunningProgram control(setpriv, args, home.path());
    ASSERT_TRUE(control.wait_until_reading_input(std::chrono::seconds(10)));
    if (proc_owner(control.pid()) != 65534)
        GTEST_SKIP() << "ordinary programs are not dumpable here either";
    control.collect();

    args = as_nobody;
    for (const std::string& a : {std::string(KALDREN_BINARY), std::string("encrypt"), file.string(),
                                 std::string("--usb"), drive.string()})
        args.push_back(a);
    kaldren::test::RunningProgram program(setpriv, args, home.path());
    ASSERT_TRUE(program.wait_until_reading_input(std::chrono::seconds(20)));  // at its prompt
    EXPECT_EQ(proc_owner(program.pid()), 0u);
    EXPECT_TRUE(std::regex_match(core_limit_line(program.pid()),
                                 std::regex("Max core file size +0 +0 +bytes *")))
        << core_limit_line(program.pid());
    EXPECT_EQ(program.collect().status, 1);  // no password given
}
