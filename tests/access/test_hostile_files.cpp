// Files that an adversary on the same computer (or a careless user) can put
// in a folder: links and hard links named like the program's own leftovers,
// links, FIFOs, sockets and hard-linked files among the files of a batch or
// named directly, an existing file where a result is to go. On a real tmpfs
// when the tests run as root; in a temporary folder otherwise. Nothing
// outside what the user named may change, and no refusal may count as a
// failed attempt.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "access/folder_batch.h"
#include "access/reset_password.h"
#include "core/audit_log.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "engine/file_ops.h"
#include "support/killed_decrypt.h"
#include "support/mounts.h"
#include "support/temp_home.h"
#include "support/unprivileged.h"

using namespace kaldren;
namespace fs = std::filesystem;
using test::names_in;
using test::read_bytes;
using test::write_bytes;

namespace {

// Fixed 64-character value passed in the USB position of every encrypt, decrypt and verify call in
// this file, so all containers made here share it.
const std::string kUsb(64, 'c');

// Ends the whole test program should an operation block (on a FIFO, say)
// instead of letting it hang: a failure within seconds, never a stuck suite.
class Deadline {
  public:
    // alarm delivers SIGALRM after the given seconds, and its default action ends the whole
    // process. That turns an operation blocked on a FIFO into a prompt failure. A process has one
    // alarm, so a second Deadline would replace the first one's timer.
    explicit Deadline(unsigned seconds) { ::alarm(seconds); }
    // alarm(0) cancels the pending timer, so a test that finished in time does not kill a later
    // test.
    ~Deadline() { ::alarm(0); }
};

// Quotes a path the same way the expected refusal messages do, so expected strings can be built
// from paths.
std::string q(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Full refusal text for a symbolic link. A batch adds the entry's name and a colon in front of it.
std::string link_message(const fs::path& p) {
    return q(p) +
           " is a symbolic link. KALDREN never works through a link; choose the file it "
           "points to instead.";
}

// Refusal text for a result name that is already taken. The same text is used when a link sits at
// that name.
std::string exists_message(const fs::path& p) {
    return q(p) +
           " already exists. Move or rename it first: KALDREN never replaces an existing "
           "file.";
}

// Binds a Unix stream socket to p, which leaves a socket file behind after close. This gives the
// tests a non-regular entry that is not a FIFO.
void make_socket(const fs::path& p) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied, so the zero-initialised last byte stays as the
    // terminator.
    std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
    // An ASSERT in a void helper only returns from this helper on failure; the calling test keeps
    // running.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << p;
    ::close(s);
}

// Runs f and turns the outcome into one string to compare: the message of an E, a tagged message
// for any other std::exception, or "no failure" when nothing is thrown. One comparison then checks
// both the kind and the text.
template <class E>
std::string failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("unexpected error kind: ") + e.what();
    }
    return "no failure";
}

// Each test gets a temporary home and a root, which is a fresh 16m tmpfs when one can be mounted
// and scratch_ otherwise. work_ holds what operations are pointed at; outside_ holds files that
// must stay untouched.
class HostileFiles : public test::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        // Clears the in-memory failure count so brute_fail_count checks start from zero in every
        // test.
        brute_reset_memory();
        // Pins the cooldown clock to a constant, so cooldown decisions do not depend on the real
        // time.
        set_cooldown_clock([] { return 1'700'000'000.0; });
        mount_ = std::make_unique<test::TmpfsMount>("16m");
        // When mounting fails, scratch_ is used instead; it is a member, so it lives as long as
        // the fixture.
        root_ = mount_->ok() ? mount_->path() : scratch_.path();
        work_ = root_ / "work";
        outside_ = root_ / "outside";
        fs::create_directories(work_);
        fs::create_directories(outside_);
    }
    void TearDown() override {
        // Restores the real clock before the home goes away, so no later test sees the pinned one.
        set_cooldown_clock(nullptr);
        brute_reset_memory();
        TempHome::TearDown();
    }
    // Gives each loop case an empty work folder. outside_ is kept, so victims from earlier cases
    // are still there.
    void reset_work() {
        fs::remove_all(work_);
        fs::create_directories(work_);
    }
    fs::path put(const fs::path& p, const Bytes& data) {
        write_bytes(p, data);
        return p;
    }
    // A container in the work folder (its plaintext is gone).
    fs::path container(const std::string& name, const Bytes& data, long long limit = 0,
                       const fs::path& where = {}) {
        // An empty where selects work_.
        const fs::path dir = where.empty() ? work_ : where;
        // Encrypts with the password "right" and passes limit to encrypt_file unchanged (0 in most
        // calls); returns the container path.
        return encrypt_file(put(dir / name, data), "right", kUsb, limit);
    }
    // Used as a before/after count to show that an operation wrote no audit entry.
    std::size_t audit_lines() { return load_audit_log().size(); }

    // Declared before mount_, so it exists when SetUp chooses between them, and it is destroyed
    // after the mount.
    test::TempDir scratch_;
    std::unique_ptr<test::TmpfsMount> mount_;
    fs::path root_, work_, outside_;
};

}  // namespace

// Before, a batch overwrote anything named like its temporary files, a link
// to a file elsewhere included, before any password was checked.
TEST_F(HostileFiles, LeftoverNamesNeverLeadAWipeOrDeletionOutsideTheirFile) {
    // Decryption is run with both passwords, so both the failing path and the committing path are
    // tried against the traps.
    enum class Op { EncryptBatch, EncryptFile, DecryptBatch, DecryptFile };
    const struct {
        const char* what;
        Op op;
        bool right_password;
    } cases[] = {
        {"encrypt batch", Op::EncryptBatch, true},
        {"encrypt file", Op::EncryptFile, true},
        {"decrypt batch, wrong password", Op::DecryptBatch, false},
        {"decrypt batch, right password", Op::DecryptBatch, true},
        {"decrypt file, wrong password", Op::DecryptFile, false},
        {"decrypt file, right password", Op::DecryptFile, true},
    };
    const Bytes plain = test::random_data(5000, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_work();
        const bool decrypt = c.op == Op::DecryptBatch || c.op == Op::DecryptFile;
        // When decrypting, the target is the container a.txt.kaldren and a.txt is already gone;
        // when encrypting, it is the plain a.txt.
        const fs::path target = decrypt ? container("a.txt", plain) : put(work_ / "a.txt", plain);

        // Four traps with the exact names of leftovers of "a.txt" and of
        // "a.txt.kaldren": links to files outside, a second name of a file
        // outside, and a file of another user.
        struct Trap {
            // victim is the file outside that the trap name points to or shares; data is what
            // victim held before the operation.
            fs::path name, victim;
            Bytes data;
        };
        // Each trap name is a dot, the target name, ".~kaltmp" and six letters. The second trap is
        // built on the container's name, so leftovers of both directions are covered.
        std::vector<Trap> traps = {
            {work_ / ".a.txt.~kaltmpabcdef", outside_ / "v1", test::random_data(3000, 11)},
            {work_ / ".a.txt.kaldren.~kaltmpghijkl", outside_ / "v2", test::random_data(70, 12)},
            {work_ / ".a.txt.~kaltmpmnopqr", outside_ / "v3", test::random_data(900, 13)},
        };
        for (const Trap& t : traps) put(t.victim, t.data);
        // Two symbolic links lead outside. The hard link raises the third victim's link count to
        // 2, and that count is checked afterwards.
        fs::create_symlink(traps[0].victim, traps[0].name);
        fs::create_symlink(traps[1].victim, traps[1].name);
        fs::create_hard_link(traps[2].victim, traps[2].name);
        const fs::path foreign = work_ / ".a.txt.~kaltmpstuvwx";
        const Bytes foreign_data = test::random_data(500, 14);
        put(foreign, foreign_data);
        // Only root can give the file away. When not root, or when chown fails, the foreign-file
        // check below is skipped.
        const bool chowned = test::is_root() && ::chown(foreign.c_str(), 65534, 65534) == 0;

        const std::string pw = c.right_password ? "right" : "wrong";
        switch (c.op) {
            case Op::EncryptBatch:
                // The traps are not processed as files, so exactly one file is encrypted.
                EXPECT_EQ(encrypt_folder(work_, pw, kUsb, 0).count, 1u);
                break;
            case Op::EncryptFile:
                encrypt_file(target, pw, kUsb, 0);
                break;
            case Op::DecryptBatch:
                // With the wrong password the batch reports zero successes instead of throwing.
                EXPECT_EQ(decrypt_folder(work_, pw, kUsb).count, c.right_password ? 1u : 0u);
                break;
            case Op::DecryptFile:
                // The single-file decryption throws OperationError on a wrong password; with the
                // right one it must return normally.
                if (c.right_password)
                    _attempt_decrypt_with_tracking(target, pw, kUsb);
                else
                    EXPECT_THROW(_attempt_decrypt_with_tracking(target, pw, kUsb), OperationError);
                break;
        }
        for (const Trap& t : traps) {
            EXPECT_EQ(read_bytes(t.victim), t.data) << t.victim;
            // symlink_status looks at the trap entry itself, so a deleted link is detected even
            // though its victim is still intact.
            EXPECT_TRUE(fs::exists(fs::symlink_status(t.name))) << t.name << " was removed";
        }
        // A count still at 2 means the hard-linked trap name was neither unlinked nor replaced.
        EXPECT_EQ(fs::hard_link_count(traps[2].victim), 2u);
        if (chowned) {
            EXPECT_EQ(read_bytes(foreign), foreign_data);
        }
        // The operation itself did its work (or, with a wrong password, nothing).
        const bool encrypted = !decrypt || !c.right_password;
        EXPECT_EQ(fs::exists(work_ / "a.txt.kaldren"), encrypted);
        EXPECT_EQ(fs::exists(work_ / "a.txt"), !encrypted);
    }
}

TEST_F(HostileFiles, LinksFifosSocketsAndHardLinksInABatchAreNamedAndLeftAlone) {
    // Opening a FIFO for reading blocks until a writer appears, so the deadline ends the run if
    // the batch ever opens one.
    const Deadline deadline(60);
    const Bytes victim = test::random_data(4000, 21), shared = test::random_data(300, 22);
    put(outside_ / "victim.txt", victim);
    put(outside_ / "other-name", shared);

    put(work_ / "good.txt", Bytes{'g'});
    fs::create_symlink(outside_ / "victim.txt", work_ / "link.txt");
    ASSERT_EQ(::mkfifo((work_ / "fifo").c_str(), 0600), 0);
    make_socket(work_ / "sock");
    // hard.txt is a regular file but has 2 links, so wiping it after encryption would erase the
    // content under other-name too.
    fs::create_hard_link(outside_ / "other-name", work_ / "hard.txt");

    FolderBatchResult r = encrypt_folder(work_, "right", kUsb, 0);
    EXPECT_EQ(r.count, 1u);
    std::vector<std::string> errors = r.errors;
    // The batch's entry order is not under test, so the errors are sorted: fifo, hard.txt,
    // link.txt, sock.
    std::sort(errors.begin(), errors.end());
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "fifo: " + q(work_ / "fifo") +
                             " is a FIFO, not a regular file; only regular files can be "
                             "encrypted or decrypted.");
    EXPECT_EQ(errors[1], "hard.txt: " + q(work_ / "hard.txt") +
                             " has 2 hard links. Remove the other links first: wiping this name "
                             "would erase the file under every name.");
    EXPECT_EQ(errors[2], "link.txt: " + link_message(work_ / "link.txt"));
    EXPECT_EQ(errors[3], "sock: " + q(work_ / "sock") +
                             " is a socket, not a regular file; only regular files can be "
                             "encrypted or decrypted.");
    EXPECT_EQ(read_bytes(outside_ / "victim.txt"), victim);
    EXPECT_EQ(read_bytes(work_ / "hard.txt"), shared);
    EXPECT_EQ(read_bytes(outside_ / "other-name"), shared);
    EXPECT_TRUE(fs::is_fifo(work_ / "fifo"));
    EXPECT_TRUE(fs::is_symlink(work_ / "link.txt"));
    // Only good.txt became a container; all four refused entries keep their names and kinds.
    EXPECT_EQ(names_in(work_), (std::vector<std::string>{"fifo", "good.txt.kaldren", "hard.txt",
                                                         "link.txt", "sock"}));

    // The same on the way back, with a limit on the containers behind the
    // links: a refusal is not an attempt.
    const fs::path linked = container("elsewhere.txt", Bytes{'e'}, 3, outside_);
    const Bytes linked_bytes = read_bytes(linked);
    fs::create_symlink(linked, work_ / "link.kaldren");
    ASSERT_EQ(::mkfifo((work_ / "pipe.kaldren").c_str(), 0600), 0);
    const fs::path twin = container("twin.txt", Bytes{'t'}, 3, outside_);
    fs::create_hard_link(twin, work_ / "twin.kaldren");
    const Bytes twin_bytes = read_bytes(twin);

    // good.txt.kaldren is the only entry that decrypts. The link, the FIFO and the hard-linked
    // twin.kaldren are refused.
    r = decrypt_folder(work_, "right", kUsb);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.errors.size(), 3u);
    // Only the prefix is checked: each of the three refusals must name one of the three entries.
    for (const std::string& e : r.errors)
        EXPECT_TRUE(e.starts_with("link.kaldren: ") || e.starts_with("pipe.kaldren: ") ||
                    e.starts_with("twin.kaldren: "))
            << e;
    EXPECT_EQ(read_text_file(work_ / "good.txt"), "g");
    EXPECT_EQ(read_bytes(linked), linked_bytes);
    EXPECT_EQ(read_bytes(twin), twin_bytes);
    // Zero attempts are recorded under both the container's path and the link's path, and zero in
    // memory: a refusal is not counted as an attempt.
    EXPECT_EQ(get_attempt_count(linked), 0);
    EXPECT_EQ(get_attempt_count(work_ / "link.kaldren"), 0);
    EXPECT_EQ(brute_fail_count(), 0);
}

TEST_F(HostileFiles, SingleOperationsRefuseLinksSpecialFilesAndHardLinks) {
    const Deadline deadline(60);
    const Bytes data = test::random_data(2000, 31);
    const fs::path target = put(outside_ / "target.txt", data);
    // limited is reached only through a link, and named only through a hard link. Both have limit
    // 2, so a counted attempt would show.
    const fs::path limited = container("limited.txt", Bytes{'l'}, 2, outside_);
    const Bytes limited_bytes = read_bytes(limited);
    const fs::path named = container("named.txt", Bytes{'n'}, 2);
    const Bytes named_bytes = read_bytes(named);

    fs::create_symlink(target, work_ / "link.txt");
    fs::create_symlink(limited, work_ / "link.kaldren");
    fs::create_hard_link(target, work_ / "hard.txt");
    fs::create_hard_link(named, work_ / "hard.kaldren");
    ASSERT_EQ(::mkfifo((work_ / "fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((work_ / "fifo.kaldren").c_str(), 0600), 0);
    const std::string fifo_tail =
        " is a FIFO, not a regular file; only regular files can be encrypted or decrypted.";
    const std::string hard_tail =
        " has 2 hard links. Remove the other links first: wiping this name would erase the file "
        "under every name.";

    const struct {
        const char* name;
        bool decrypt;
        std::string message;
    } cases[] = {
        {"link.txt", false, link_message(work_ / "link.txt")},
        {"link.kaldren", true, link_message(work_ / "link.kaldren")},
        {"hard.txt", false, q(work_ / "hard.txt") + hard_tail},
        {"hard.kaldren", true, q(work_ / "hard.kaldren") + hard_tail},
        {"fifo.txt", false, q(work_ / "fifo.txt") + fifo_tail},
        {"fifo.kaldren", true, q(work_ / "fifo.kaldren") + fifo_tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = work_ / c.name;
        // Decryption cases are tried with both passwords. Encryption has no wrong password, so its
        // cases leave the loop after "right".
        for (const char* pw : {"right", "wrong"}) {
            const std::string got = failure_of<RefusedError>([&] {
                if (c.decrypt)
                    _attempt_decrypt_with_tracking(p, pw, kUsb);
                else
                    encrypt_file(p, pw, kUsb, 0);
            });
            // The same text for both passwords shows the refusal comes before the password
            // matters.
            EXPECT_EQ(got, c.message);
            if (!c.decrypt) break;
        }
    }
    // Verification only reads, and does not wait on a FIFO either.
    EXPECT_EQ(verify_file(work_ / "fifo.kaldren", "right", kUsb).text,
              "Header parse failed: File is too small or severely corrupted.");
    EXPECT_EQ(read_bytes(target), data);
    // Still 2 links: hard.txt was left in place rather than wiped or removed.
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_EQ(read_bytes(limited), limited_bytes);
    EXPECT_EQ(read_bytes(named), named_bytes);
    EXPECT_EQ(get_attempt_count(limited), 0);
    EXPECT_EQ(get_attempt_count(named), 0);
    EXPECT_EQ(get_attempt_count(work_ / "link.kaldren"), 0);
    EXPECT_EQ(get_attempt_count(work_ / "hard.kaldren"), 0);
    EXPECT_EQ(brute_fail_count(), 0);
    // Refused before any key was derived: no failed decryption was logged.
    for (const AuditEntry& e : load_audit_log()) EXPECT_EQ(e.operation, "ENCRYPT");
}

TEST_F(HostileFiles, AResetFileThatIsNotARegularFileReadsAsAbsent) {
    const Deadline deadline(30);
    const fs::path drive = root_ / "drive";
    fs::create_directories(drive);
    // Each kind below puts a non-regular entry at the place where the drive's reset file is looked
    // up.
    const fs::path reset = _reset_cfg_path(drive);
    // A valid reset file elsewhere gives the link a real target, so following the link would show
    // a configured password.
    create_reset_password(outside_, "reset");  // a valid file elsewhere
    const std::vector<std::function<void()>> kinds = {
        [&] { ASSERT_EQ(::mkfifo(reset.c_str(), 0600), 0); },
        [&] { fs::create_symlink(_reset_cfg_path(outside_), reset); },
        [&] { make_socket(reset); },
    };
    for (const auto& make : kinds) {
        make();
        // fs::is_fifo follows links, and the link's target is a regular file, so a link reads as
        // "link" here and not as "fifo".
        SCOPED_TRACE(fs::is_fifo(reset) ? "fifo" : fs::is_symlink(reset) ? "link" : "socket");
        // Every reader must behave as if no reset file existed: no config, no password, and the
        // no-password messages.
        EXPECT_FALSE(load_reset_config(drive).has_value());
        EXPECT_FALSE(has_reset_password(drive));
        EXPECT_EQ(can_reset(drive).message, "No reset password configured for this USB.");
        EXPECT_EQ(do_reset_counters(drive, "reset").message, "No reset password on this USB.");
        // Removed so the next kind can be created at the same name; mkfifo and bind both fail on
        // an existing name.
        fs::remove(reset);
    }
    // The linked-to file still reads as a reset password, so nothing was written through the link.
    EXPECT_TRUE(has_reset_password(outside_));
}

TEST_F(HostileFiles, AnExistingResultIsNeverReplacedAndNothingIsCounted) {
    const Bytes plain = test::random_data(1500, 41), other = test::random_data(800, 42);
    const struct {
        const char* what;
        bool decrypt;
        bool batch;
        const char* password;
    } cases[] = {
        {"encrypt over X.kaldren", false, false, "right"},
        {"encrypt batch over X.kaldren", false, true, "right"},
        {"decrypt over X, right password", true, false, "right"},
        {"decrypt over X, wrong password", true, false, "wrong"},
        {"decrypt batch over X, right password", true, true, "right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_work();
        // Cleared for each case, so a failure counted in one case cannot be carried into the next.
        brute_reset_memory();
        fs::path x = work_ / "x.txt", xc = work_ / "x.txt.kaldren";
        if (c.decrypt) {
            // Decryption cases use a container for x.txt with limit 3, and an unrelated x.txt
            // stands where its result would go.
            container("x.txt", plain, 3);
            put(x, other);
        } else {
            put(x, plain);
            // An older container of the same name, from another file.
            put(work_ / "older", other);
            encrypt_file(work_ / "older", "right", kUsb, 0);
            // The container at x.txt.kaldren now holds other's data, under the name that
            // encrypting x.txt would produce.
            fs::rename(work_ / "older.kaldren", xc);
        }
        const Bytes x_before = read_bytes(x), xc_before = read_bytes(xc);
        const std::size_t lines = audit_lines();
        // existing is the file the refused operation would have produced: x for decryption, xc for
        // encryption.
        const fs::path existing = c.decrypt ? x : xc;
        if (c.batch) {
            const FolderBatchResult r = c.decrypt ? decrypt_folder(work_, c.password, kUsb)
                                                  : encrypt_folder(work_, c.password, kUsb, 0);
            EXPECT_EQ(r.count, 0u);
            // A batch prefixes each error with the entry it processed: the container when
            // decrypting, the plain file when encrypting.
            EXPECT_EQ(r.errors,
                      std::vector<std::string>{(c.decrypt ? "x.txt.kaldren: " : "x.txt: ") +
                                               exists_message(existing)});
        } else {
            EXPECT_EQ(failure_of<RefusedError>([&] {
                          if (c.decrypt)
                              _attempt_decrypt_with_tracking(xc, c.password, kUsb);
                          else
                              encrypt_file(x, c.password, kUsb, 0);
                      }),
                      exists_message(existing));
        }
        EXPECT_EQ(read_bytes(x), x_before);
        EXPECT_EQ(read_bytes(xc), xc_before);
        EXPECT_EQ(names_in(work_), (std::vector<std::string>{"x.txt", "x.txt.kaldren"}));
        // This holds for the wrong-password case too. The taken name is found before the password
        // is tried, so nothing is counted or logged.
        EXPECT_EQ(get_attempt_count(xc), 0);
        EXPECT_EQ(brute_fail_count(), 0);
        EXPECT_EQ(audit_lines(), lines);
    }

    // Anything at the result's name counts, a link to elsewhere included.
    reset_work();
    const fs::path victim = put(outside_ / "victim", other);
    put(work_ / "y.txt", plain);
    // Creating the result through this link would write into victim, so the refusal must come
    // before any output is created.
    fs::create_symlink(victim, work_ / "y.txt.kaldren");
    EXPECT_EQ(failure_of<RefusedError>([&] { encrypt_file(work_ / "y.txt", "right", kUsb, 0); }),
              exists_message(work_ / "y.txt.kaldren"));
    EXPECT_EQ(read_bytes(victim), other);
    EXPECT_EQ(read_bytes(work_ / "y.txt"), plain);

    // A container named only ".kaldren" has no name to decrypt to.
    const fs::path bare = container("z", plain, 3);
    fs::rename(bare, work_ / ".kaldren");
    EXPECT_EQ(failure_of<RefusedError>(
                  [&] { _attempt_decrypt_with_tracking(work_ / ".kaldren", "right", kUsb); }),
              q(work_ / ".kaldren") +
                  " has no name before .kaldren, so there is no name to decrypt it to. Rename it "
                  "first, for example to file.kaldren.");
    // Refused before the container is read, so no attempt is recorded even with the right
    // password.
    EXPECT_EQ(get_attempt_count(work_ / ".kaldren"), 0);
    EXPECT_EQ(brute_fail_count(), 0);
}

namespace {
// Lets each case install its own capturing lambda while the library's checkpoint stays pointed at
// call_hook. An empty hook makes call_hook do nothing.
std::function<void(const char*)> g_hook;
void call_hook(const char* step) {
    if (g_hook) g_hook(step);
}
}  // namespace

// A file that appears at the result's name while the operation runs is kept,
// and a plaintext already written for the result is overwritten before it goes.
TEST_F(HostileFiles, AFileThatAppearsMeanwhileIsKeptAndTheUnusedPlaintextIsWiped) {
    // late is the content of the file that appears during the operation; it must survive byte for
    // byte.
    const Bytes plain = test::random_data(70000, 51), late = {'l', 'a', 't', 'e'};
    for (const bool decrypt : {true, false}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        reset_work();
        const fs::path x = work_ / "x.txt", xc = work_ / "x.txt.kaldren";
        if (decrypt)
            container("x.txt", plain);
        else
            put(x, plain);
        const Bytes input = read_bytes(decrypt ? xc : x);
        UniqueFd temp;  // the unused result, held open to look at it afterwards
        g_hook = [&](const char* step) {
            // The hook acts only at the step just before the result is given its final name; every
            // other step passes through.
            if (std::string(step) != (decrypt ? "decrypt:before-commit" : "encrypt:before-commit"))
                return;
            // The temporary result is opened first, so its bytes can still be read after its name
            // is removed.
            for (const auto& e : fs::directory_iterator(work_))
                if (is_temp_name(e.path().filename().string()))
                    temp = open_or_throw(e.path(), O_RDONLY);
            // The file appears at the result's name after the result was written but before it is
            // committed.
            put(decrypt ? x : xc, late);
        };
        // The checkpoint is set only around this one operation and cleared right after it.
        // failure_of catches every std::exception, so the clearing lines are still reached when
        // the operation throws one.
        detail::file_ops_checkpoint = call_hook;
        const std::string got = failure_of<RefusedError>([&] {
            if (decrypt)
                _attempt_decrypt_with_tracking(xc, "right", kUsb);
            else
                encrypt_file(x, "right", kUsb, 0);
        });
        detail::file_ops_checkpoint = nullptr;
        g_hook = nullptr;
        EXPECT_EQ(got, exists_message(decrypt ? x : xc));
        // The late file keeps its content, and the operation's input is unchanged.
        EXPECT_EQ(read_bytes(decrypt ? x : xc), late);
        EXPECT_EQ(read_bytes(decrypt ? xc : x), input);
        EXPECT_EQ(names_in(work_), (std::vector<std::string>{"x.txt", "x.txt.kaldren"}));
        // The hook must have found and opened the temporary file, or the wipe below could not be
        // checked.
        ASSERT_TRUE(temp);
        // Only decryption's temporary file holds plaintext, so only that one is checked for zeros.
        if (decrypt) {
            // The plaintext written for the result was overwritten with zeros.
            Bytes left(plain.size());
            // Read through the held descriptor, because the name is gone: plain.size() bytes from
            // offset 0.
            pread_exact(temp.get(), left.data(), left.size(), 0, "temp");
            EXPECT_EQ(left, Bytes(plain.size(), 0));
        }
    }
}

TEST_F(HostileFiles, AKilledDecryptLeavesNoPlaintextOnceTheNextOneRan) {
    const Bytes plain = test::random_data(200000, 61);
    // Limit 5, so the single wrong password tried below stays under it.
    const fs::path c = container("k.txt", plain, 5);
    // The decryption is killed before it commits; WIFSIGNALED shows it ended by a signal rather
    // than by a normal exit.
    ASSERT_TRUE(WIFSIGNALED(test::decrypt_killed_before_commit(c, "right", kUsb)));

    // The killed run left its plaintext under a temporary name.
    std::vector<std::string> left = names_in(work_);
    ASSERT_EQ(left.size(), 2u);
    // Picks whichever of the two names is not the container.
    const std::string leftover = left[0] == "k.txt.kaldren" ? left[1] : left[0];
    ASSERT_TRUE(is_temp_name_for(leftover, "k.txt")) << leftover;
    // Held open so the contents can still be read after the leftover is deleted. This shows
    // whether it was overwritten and not just unlinked.
    UniqueFd held = open_or_throw(work_ / leftover, O_RDONLY);
    Bytes seen(plain.size());
    pread_exact(held.get(), seen.data(), seen.size(), 0, leftover);
    ASSERT_EQ(seen, plain);

    // Any later operation on the same file removes it, overwritten first,
    // even one that fails.
    EXPECT_THROW(_attempt_decrypt_with_tracking(c, "wrong", kUsb), OperationError);
    EXPECT_EQ(names_in(work_), std::vector<std::string>{"k.txt.kaldren"});
    pread_exact(held.get(), seen.data(), seen.size(), 0, leftover);
    EXPECT_EQ(seen, Bytes(plain.size(), 0));
    // The right password then decrypts normally: the container goes, and k.txt appears with the
    // original data.
    _attempt_decrypt_with_tracking(c, "right", kUsb);
    EXPECT_EQ(read_bytes(work_ / "k.txt"), plain);
    EXPECT_EQ(names_in(work_), std::vector<std::string>{"k.txt"});
}

TEST_F(HostileFiles, AnUnlistableSubFolderIsNamedInTheErrors) {
    put(work_ / "top.txt", Bytes{'t'});
    fs::create_directory(work_ / "closed");
    put(work_ / "closed" / "inside.txt", Bytes{'i'});
    // Others get search rights on root_, so the unprivileged run can reach work_.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(work_, fs::perms::all);
    // closed has no permission bits. Root ignores these bits, which is why the batch is run
    // without root rights.
    fs::permissions(work_ / "closed", fs::perms::none);
    // The home, the attempts folder and the config folder are opened to all, so the unprivileged
    // run can use them.
    const fs::path home_dir = home();
    fs::permissions(home_dir, fs::perms::all);
    fs::create_directories(ATTEMPTS_DIR);
    fs::permissions(CONFIG_DIR, fs::perms::all);
    // The lambda returns 0 on a pass. -1 is read below as rights that could not be dropped, which
    // skips the test.
    const int rc = test::run_unprivileged([&] {
        const FolderBatchResult r = encrypt_folder(work_, "right", kUsb, 0);
        const std::string expected =
            "closed: Permission denied: '" + (work_ / "closed").string() + "'";
        // Passes only if top.txt was encrypted and the single error names closed with the system's
        // permission-denied text.
        return r.count == 1 && r.errors == std::vector<std::string>{expected} ? 0 : 1;
    });
    // Permissions are restored before any skip or check, so inside.txt can be read and the tree
    // removed at teardown.
    fs::permissions(work_ / "closed", fs::perms::owner_all);
    if (rc == -1) GTEST_SKIP() << "cannot drop root rights to user nobody in this environment";
    EXPECT_EQ(rc, 0);
    // inside.txt stays plain, because the batch could not list its folder.
    EXPECT_EQ(read_text_file(work_ / "closed" / "inside.txt"), "i");
}
