// Encryption, decryption and verification of real files with real key
// derivation: round trips, the container layout on disk, wrong passwords,
// damage, the exact texts, statistics and audit lines, and faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/audit_log.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/stats.h"
#include "engine/container_format.h"
#include "engine/file_ops.h"
#include "engine/secure_delete.h"
#include "support/mounts.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;
using test::names_in;
using test::read_bytes;
using test::write_bytes;

namespace {

// A 64-character drive id; the wrong-drive case changes only its last character.
const std::string kUsb(64, 'a');
// The same text serves a wrong password and a wrong drive, so the message never tells which one
// was wrong.
const std::string kWrongAuth = "Authentication failed.\nWrong password or unauthorised USB drive.";
// 1 MiB; the round-trip sizes sit on and around multiples of it.
constexpr std::size_t kChunk = 1 << 20;

// The container size the engine must write. Cascade stores two layers per slot: 109 + 2n, plus 96
// + 2m with a decoy. AES without a decoy is version 1 (55 + n), and every other case is version 3
// (61 + n, plus 49 + m). Cascade with n = 10 and m = 4 gives 109 + 20 + 96 + 8 = 233.
std::uint64_t expected_size(int cipher, bool decoy, std::uint64_t n, std::uint64_t m) {
    if (cipher == CIPHER_CASCADE) return 109 + 2 * n + (decoy ? 96 + 2 * m : 0);
    if (cipher == CIPHER_AES && !decoy) return 55 + n;
    return 61 + n + (decoy ? 49 + m : 0);
}

}  // namespace

class FileOps : public test::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        // Each test works in its own folder under the temporary home, so directory listings see
        // only its files.
        dir_ = home() / "work";
        fs::create_directory(dir_);
    }
    fs::path make(const std::string& name, const Bytes& data) {
        write_bytes(dir_ / name, data);
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(FileOps, RoundTripsEveryCipherWithAndWithoutDecoyAcrossChunkBoundaries) {
    struct Case {
        int cipher;
        bool decoy;
        std::vector<std::size_t> sizes;
    };
    const std::vector<std::size_t> all = {0, 1, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 5};
    const Case cases[] = {
        {CIPHER_AES, false, all},
        {CIPHER_AES, true, {0, kChunk + 1}},
        {CIPHER_CHACHA20, false, {1, kChunk}},
        {CIPHER_CHACHA20, true, {kChunk - 1, 0}},
        {CIPHER_CASCADE, false, {0, kChunk + 1}},
        {CIPHER_CASCADE, true, all},
    };
    // The seed advances per buffer, so content and decoy differ in every run yet stay
    // reproducible.
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        for (std::size_t n : c.sizes) {
            SCOPED_TRACE("cipher " + std::to_string(c.cipher) + (c.decoy ? " decoy " : " ") +
                         std::to_string(n));
            const Bytes data = test::random_data(n, seed++);
            // The decoy size is n mod 1000, e.g. 576 bytes for n = kChunk, which keeps decoys
            // small while still varying.
            const Bytes decoy = test::random_data(n % 1000, seed++);
            const fs::path src = make("file.bin", data);
            std::optional<std::string> duress;
            if (c.decoy) duress = "duress";
            // Limit 0; a duress password is passed only in decoy cases, since its presence is what
            // adds the decoy slot.
            const fs::path out = encrypt_file(src, "pw", kUsb, 0, duress, decoy, c.cipher);
            EXPECT_EQ(out, dir_ / "file.bin.kaldren");
            EXPECT_FALSE(fs::exists(src));
            EXPECT_EQ(fs::file_size(out), expected_size(c.cipher, c.decoy, n, decoy.size()));
            const DecryptResult r = decrypt_file(out, "pw", kUsb);
            EXPECT_EQ(r.path, src);
            EXPECT_EQ(read_bytes(src), data);
            EXPECT_FALSE(fs::exists(out));
            // No temporary or other file may remain beside the restored input.
            EXPECT_EQ(names_in(dir_), std::vector<std::string>{"file.bin"});
        }
    }
}

TEST_F(FileOps, ContainerOnDiskMatchesTheLayoutAndTheChosenVersion) {
    const struct {
        int cipher;
        bool decoy;
        int version;
        int cipher_byte;  // -1: none stored
    } cases[] = {
        {CIPHER_AES, false, 1, -1},     {CIPHER_AES, true, 3, 0},
        {CIPHER_CHACHA20, false, 3, 1}, {CIPHER_CHACHA20, true, 3, 1},
        {CIPHER_CASCADE, false, 4, 2},  {CIPHER_CASCADE, true, 4, 2},
    };
    for (const auto& c : cases) {
        const fs::path src = make("a.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
        std::optional<std::string> duress;
        if (c.decoy) duress = "";  // even an empty duress password adds a slot
        // Limit 4242 checks the two-byte attempts field with a value other than 0.
        const fs::path out = encrypt_file(src, "pw", kUsb, 4242, duress, {}, c.cipher);
        const Bytes raw = read_bytes(out);
        EXPECT_TRUE(std::equal(MAGIC.begin(), MAGIC.end(), raw.begin()));
        // Byte 8 is the version in every format.
        EXPECT_EQ(raw[8], c.version);
        const ContainerHeader h = read_header(raw);
        EXPECT_EQ(h.max_attempts, 4242);
        EXPECT_EQ(h.has_decoy, c.decoy);
        // From version 2 on, byte 9 holds the flags, with bit 0 marking a decoy, and byte 10 holds
        // the cipher.
        if (c.version != 1) {
            EXPECT_EQ(raw[9], c.decoy ? 1 : 0);
            EXPECT_EQ(raw[10], c.cipher_byte);
        }
        if (c.version == 3 && c.decoy) {
            EXPECT_EQ(h.decoy_cipher_id, std::optional<std::uint8_t>(c.cipher_byte));
        }
        // 5 content bytes give two 5-byte layers, each under its own salt, and layer 2 is no copy
        // of layer 1.
        if (c.version == 4) {
            EXPECT_EQ(h.ct1.size(), 5u);
            EXPECT_EQ(h.ct2.size(), 5u);
            EXPECT_NE(h.salt1, h.salt2);
            EXPECT_NE(h.ct1, h.ct2);
        }
        // Removing the container frees its name; encryption refuses an existing container name,
        // and the next round makes a.txt again.
        fs::remove(out);
    }
}

TEST_F(FileOps, DuressPasswordOpensTheDecoyAndEqualPasswordsOpenTheRealSlot) {
    const Bytes real = {'r', 'e', 'a', 'l'}, decoy = {'d', 'e', 'c', 'o', 'y'};
    for (int cipher : {CIPHER_AES, CIPHER_CASCADE}) {
        fs::path c = encrypt_file(make("s.doc", real), "right", kUsb, 0, "duress", decoy, cipher);
        decrypt_file(c, "duress", kUsb);
        EXPECT_EQ(read_bytes(dir_ / "s.doc"), decoy);
        EXPECT_FALSE(fs::exists(c));

        // With equal passwords, s.doc cannot show which slot won, because its content is now the
        // decoy; t.doc below settles it.
        c = encrypt_file(dir_ / "s.doc", "same", kUsb, 0, "same", decoy, cipher);
        decrypt_file(c, "same", kUsb);
        EXPECT_EQ(read_bytes(dir_ / "s.doc"), decoy);  // the content encrypted above was the decoy
        c = encrypt_file(make("t.doc", real), "same", kUsb, 0, "same", decoy, cipher);
        decrypt_file(c, "same", kUsb);
        // Real and decoy contents differ and the passwords are equal, yet decryption yields the
        // real slot.
        EXPECT_EQ(read_bytes(dir_ / "t.doc"), real);
        // Both outputs are removed so the next cipher can make s.doc and t.doc again under free
        // names.
        fs::remove(dir_ / "s.doc");
        fs::remove(dir_ / "t.doc");
    }
}

TEST_F(FileOps, WrongPasswordOrDriveLeavesEverythingAsItWasAndLogsAFailure) {
    for (int cipher : {CIPHER_CHACHA20, CIPHER_CASCADE}) {
        const fs::path c =
            encrypt_file(make("x.txt", Bytes(3000, 7)), "pw", kUsb, 0, "d", {}, cipher);
        const Bytes before = read_bytes(c);
        const auto stats_before = _load_stats();
        // The first pair has a password that differs only in case; the second has the right
        // password with a drive id whose last character differs.
        for (auto [pw, usb] : {std::pair<std::string, std::string>{"PW", kUsb},
                               {"pw", std::string(63, 'a') + "b"}}) {
            try {
                decrypt_file(c, pw, usb);
                ADD_FAILURE() << "decrypted with a wrong password or drive";
            } catch (const OperationError& e) {
                EXPECT_EQ(e.what(), kWrongAuth);
            }
        }
        // A failed attempt leaves the container byte for byte as it was, writes no output and
        // moves no statistic.
        EXPECT_EQ(read_bytes(c), before);
        EXPECT_EQ(names_in(dir_), std::vector<std::string>{"x.txt.kaldren"});
        EXPECT_EQ(_load_stats(), stats_before);
        const auto log = load_audit_log();
        // The log holds at least the ENCRYPT line and one failure; the last line names the
        // container by file name only.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back().operation, "DECRYPT");
        EXPECT_EQ(log.back().result, "FAIL");
        EXPECT_EQ(log.back().target, "x.txt.kaldren");
        fs::remove(c);
    }
}

TEST_F(FileOps, DamagedCiphertextTagOrTruncationFailsAuthentication) {
    // Default arguments give version 1 with AES, as the verification texts show: salt at 11..26,
    // nonce at 27..38, tag at 39..54 and ciphertext from 55.
    const fs::path c = encrypt_file(make("d.bin", test::random_data(5000)), "pw", kUsb, 0);
    const Bytes good = read_bytes(c);
    // One bit is flipped in the salt, nonce, tag, first ciphertext byte and last byte; each case
    // must fail both decryption and verification.
    for (std::size_t pos :
         {std::size_t{11}, std::size_t{30}, std::size_t{45}, std::size_t{55}, good.size() - 1}) {
        Bytes bad = good;
        bad[pos] ^= 0x01;
        // Each round starts again from good, so only one bit differs.
        write_bytes(c, bad);
        EXPECT_THROW(decrypt_file(c, "pw", kUsb), OperationError) << pos;
        EXPECT_FALSE(verify_file(c, "pw", kUsb).ok) << pos;
    }
    // Dropping the last byte shortens the ciphertext, and that must fail too.
    write_bytes(c, Bytes(good.begin(), good.end() - 1));
    EXPECT_THROW(decrypt_file(c, "pw", kUsb), OperationError);
    // No failed attempt leaves an output or temporary file.
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"d.bin.kaldren"});
}

TEST_F(FileOps, VerificationTextsAreExact) {
    // 1536 bytes prints as 1.5 KB, and limit 0 prints as ∞.
    const fs::path c1 = encrypt_file(make("a", Bytes(1536, 1)), "pw", kUsb, 0);
    EXPECT_EQ(
        verify_file(c1, "pw", kUsb).text,
        "✓  Integrity OK  ·  Format v1  ·  AES-256-GCM  ·  Attempts limit: ∞  ·  Payload: 1.5 KB");
    const fs::path c4 =
        encrypt_file(make("b", Bytes(10, 1)), "pw", kUsb, 5, "dd", Bytes(2048, 0), CIPHER_CASCADE);
    const VerifyResult real = verify_file(c4, "pw", kUsb);
    EXPECT_TRUE(real.ok);
    EXPECT_EQ(real.text,
              "✓  Integrity OK  ·  Format v4 / dual-slot  ·  CASCADE  ·  Attempts limit: 5  ·  "
              "Payload: 10.0 B");
    const VerifyResult decoy = verify_file(c4, "dd", kUsb);
    EXPECT_TRUE(decoy.ok);
    // A decoy match shows only the payload size, without format, cipher or limit.
    EXPECT_EQ(decoy.text, "✓  Integrity OK  (decoy slot matched)  ·  Payload: 2.0 KB");
    const fs::path c3 =
        encrypt_file(make("c", Bytes(1, 1)), "pw", kUsb, 65535, std::nullopt, {}, CIPHER_CHACHA20);
    EXPECT_EQ(verify_file(c3, "pw", kUsb).text,
              "✓  Integrity OK  ·  Format v3  ·  ChaCha20-Poly1305  ·  Attempts limit: 65535  ·  "
              "Payload: 1.0 B");
    const VerifyResult wrong = verify_file(c3, "nope", kUsb);
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.text, "✕  Authentication failed — wrong password or USB, or file corrupted.");
    // A .kaldren name over bytes with no magic gives the header refusal text after a fixed prefix.
    const fs::path plain = make("plain.kaldren", Bytes(100, 'z'));
    EXPECT_EQ(verify_file(plain, "pw", kUsb).text,
              "Header parse failed: Not a valid KALDREN encrypted file.");
    // A missing file yields a failed result, not an exception.
    EXPECT_FALSE(verify_file(dir_ / "missing", "pw", kUsb).ok);
    // Verification writes nothing: no statistics, no audit line, no file.
    EXPECT_EQ(names_in(dir_),
              (std::vector<std::string>{"a.kaldren", "b.kaldren", "c.kaldren", "plain.kaldren"}));
    // Every audit line comes from the three encryptions.
    for (const AuditEntry& e : load_audit_log()) EXPECT_EQ(e.operation, "ENCRYPT");
}

TEST_F(FileOps, NamesAndExtensionsAreCaseSensitiveAndExistingOutputsAreKept) {
    try {
        // The refusal goes by name alone; the file holds a single byte, not a container.
        encrypt_file(make("notes.kaldren", Bytes(1, 1)), "pw", kUsb, 0);
        ADD_FAILURE();
    } catch (const OperationError& e) {
        EXPECT_STREQ(e.what(), "File already has .kaldren — already encrypted?");
    }
    // X.KALDREN counts as plain input and gets .kaldren appended, because the extension check is
    // case-sensitive.
    EXPECT_EQ(encrypt_file(make("X.KALDREN", Bytes(1, 1)), "pw", kUsb, 0),
              dir_ / "X.KALDREN.kaldren");
    // A name that is only ".kaldren" is also taken as plain input.
    EXPECT_EQ(encrypt_file(make(".kaldren", Bytes(1, 1)), "pw", kUsb, 0),
              dir_ / ".kaldren.kaldren");

    // decrypt refuses a wrong extension before reading anything.
    try {
        // The file does not exist, so getting the extension refusal, not a system error, shows the
        // name is checked before any read.
        decrypt_file(dir_ / "X.KALDREN.KALDREN", "pw", kUsb);
        ADD_FAILURE();
    } catch (const OperationError& e) {
        EXPECT_STREQ(e.what(), "File does not have the expected .kaldren extension.");
    }

    // An existing output of the same name is never replaced: both stay as they were.
    make("r.txt", Bytes{'o', 'l', 'd'});
    const fs::path c = encrypt_file(dir_ / "r.txt", "pw", kUsb, 0);
    const Bytes container = read_bytes(c);
    // A new r.txt now takes the name that decryption would write to.
    make("r.txt", Bytes{'n', 'e', 'w'});
    try {
        decrypt_file(c, "pw", kUsb);
        ADD_FAILURE() << "decryption replaced an existing file";
    } catch (const RefusedError& e) {
        EXPECT_EQ(e.what(), "'" + (dir_ / "r.txt").string() +
                                "' already exists. Move or rename it first: KALDREN never "
                                "replaces an existing file.");
    }
    EXPECT_EQ(read_bytes(dir_ / "r.txt"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(read_bytes(c), container);
}

TEST_F(FileOps, InvalidLimitOrCipherWritesNothing) {
    const fs::path src = make("keep.txt", Bytes{'k'});
    // The limit must fit the two-byte field, so 70000 and -1 raise std::out_of_range.
    EXPECT_THROW(encrypt_file(src, "pw", kUsb, 70000), std::out_of_range);
    EXPECT_THROW(encrypt_file(src, "pw", kUsb, -1), std::out_of_range);
    try {
        encrypt_file(src, "pw", kUsb, 0, std::nullopt, {}, 7);
        ADD_FAILURE();
    } catch (const OperationError& e) {
        // The unknown cipher id is printed as two hex digits.
        EXPECT_STREQ(e.what(), "Unsupported cipher ID: 0x07");
    }
    EXPECT_THROW(encrypt_file(dir_ / "missing.txt", "pw", kUsb, 0), SystemError);
    // None of these failures leaves a file beside the source, and the source is unchanged.
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(read_bytes(src), Bytes{'k'});
}

TEST_F(FileOps, StatisticsAndAuditLinesMoveOnlyOnSuccess) {
    const fs::path c = encrypt_file(make("s.txt", Bytes(100, 1)), "pw", kUsb, 0, std::nullopt, {},
                                    CIPHER_CHACHA20);
    // The failed attempt comes first to show it adds neither a count nor bytes.
    EXPECT_THROW(decrypt_file(c, "bad", kUsb), OperationError);
    decrypt_file(c, "pw", kUsb);
    // Exact counts of 1 and 100 assume the temporary home starts with no statistics.
    const auto stats = _load_stats();
    EXPECT_EQ(stats["files_encrypted"], 1);
    EXPECT_EQ(stats["bytes_encrypted"], 100);
    EXPECT_EQ(stats["files_decrypted"], 1);
    EXPECT_EQ(stats["bytes_decrypted"], 100);
    const auto log = load_audit_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].operation, "ENCRYPT");
    EXPECT_EQ(log[0].target, "s.txt");
    EXPECT_EQ(log[0].extra, "ChaCha20-Poly1305");
    // The drive id is recorded as its first 12 characters followed by an ellipsis.
    EXPECT_EQ(log[0].usb, "aaaaaaaaaaaa…");
    EXPECT_EQ(log[1].result, "FAIL");
    EXPECT_EQ(log[2].operation, "DECRYPT");
    EXPECT_EQ(log[2].result, "OK");
    EXPECT_EQ(log[2].target, "s.txt.kaldren");
    // Every entry, the failed one included, reports valid.
    for (const auto& e : log) EXPECT_TRUE(e.valid);
}

TEST_F(FileOps, SecureDeleteRemovesAnyFileAndNeverFails) {
    const fs::path empty = make("empty", {});
    secure_delete(empty);
    EXPECT_FALSE(fs::exists(empty));
    // A missing path is not an error.
    EXPECT_NO_THROW(secure_delete(dir_ / "missing"));
    const fs::path f = make("data", test::random_data(200000));
    secure_delete(f);
    EXPECT_FALSE(fs::exists(f));
}

// Asked to destroy a file it has seen, secure deletion leaves alone another
// file that took the name meanwhile (an editor that saved by replacing it).
TEST_F(FileOps, SecureDeleteOfAFileSeenLeavesAFileThatTookItsName) {
    const fs::path f = make("doc.txt", test::random_data(4096, 3));
    struct stat seen {};
    // Records which file doc.txt is at this moment.
    ASSERT_EQ(::stat(f.c_str(), &seen), 0);
    const fs::path saved = make("doc.txt.new", test::random_data(4096, 4));
    // The rename replaces doc.txt with another file, as an editor saving by replacement would: the
    // name is the same but the file is not the one seen.
    fs::rename(saved, f);
    // secure_delete_at works on a name relative to an open directory descriptor.
    const UniqueFd dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir);
    secure_delete_at(dir.get(), "doc.txt", &seen);
    // The comparison relies on random_data giving the same bytes for the same seed; the replacing
    // file survives.
    EXPECT_EQ(read_bytes(f), test::random_data(4096, 4));
    secure_delete_at(dir.get(), "doc.txt");  // without an expectation it goes
    EXPECT_FALSE(fs::exists(f));
}

// --- faults ------------------------------------------------------------------

TEST_F(FileOps, FullDriveFailsWithTheSystemErrorAndKeepsTheSource) {
    // A 256 KiB tmpfs; mounting may need privileges the runner lacks, hence the skip.
    test::TmpfsMount drive("256k");
    if (!drive.ok()) GTEST_SKIP() << "full-drive test skipped: " << drive.reason();
    // 160 KiB of source plus a container of more than 160 KiB cannot both fit in 256 KiB.
    const Bytes data = test::random_data(160 * 1024);
    const fs::path src = drive.path() / "big.bin";
    write_bytes(src, data);
    try {
        encrypt_file(src, "pw", kUsb, 0);
        ADD_FAILURE() << "encryption succeeded on a full drive";
    } catch (const SystemError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(read_bytes(src), data);
    // No partial container or temporary file is left on the drive.
    EXPECT_EQ(names_in(drive.path()), std::vector<std::string>{"big.bin"});
}

TEST_F(FileOps, ReadOnlyFolderFailsAndKeepsTheSource) {
    test::TmpfsMount drive("1m");
    fs::path folder;
    // A tmpfs that can be remounted read-only comes first. Failing that, a folder without write
    // permission is used, but root ignores permission bits, so root without a mount skips.
    if (drive.ok()) {
        folder = drive.path();
    } else if (!test::is_root()) {
        folder = dir_ / "ro";
        fs::create_directory(folder);
    } else {
        GTEST_SKIP() << "read-only test skipped: " << drive.reason();
    }
    const fs::path src = folder / "keep.txt";
    write_bytes(src, Bytes{'k', 'e', 'e', 'p'});
    // The source is written first, while the folder is still writable.
    if (drive.ok())
        ASSERT_TRUE(drive.remount(true));
    else
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(encrypt_file(src, "pw", kUsb, 0), SystemError);
    EXPECT_EQ(read_bytes(src), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"keep.txt"});
    // Remounts writable so the mount can be taken down after the test.
    if (drive.ok()) drive.remount(false);
}

namespace {
// The checkpoint name at which the forked child stops; it stays null in the parent.
const char* g_stop_at = nullptr;
void stop_here(const char* step) {
    // _exit ends the process at once without destructors or exit handlers, as a crash would, and
    // status 0 marks that the checkpoint was reached.
    if (g_stop_at && std::strcmp(step, g_stop_at) == 0) ::_exit(0);
}
}  // namespace

// A process that dies at each crash-sensitive point leaves the data recoverable.
TEST_F(FileOps, CrashAtEveryStepLeavesTheDataRecoverable) {
    const Bytes data = test::random_data(300000, 9);
    for (const char* step :
         {"encrypt:before-commit", "encrypt:before-delete", "encrypt:deleting",
          "decrypt:before-commit", "decrypt:before-delete", "decrypt:deleting"}) {
        SCOPED_TRACE(step);
        const fs::path src = make("doc.txt", data);
        const fs::path container = dir_ / "doc.txt.kaldren";
        // Decryption steps need a container, made in the parent before the fork.
        const bool in_decrypt = std::string(step).starts_with("decrypt");
        if (in_decrypt) encrypt_file(src, "pw", kUsb, 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child runs the operation with the hook installed; if it finishes without reaching
        // the step, it exits with 1.
        if (pid == 0) {
            g_stop_at = step;
            // The hook is set only in the child, so the parent's later calls run through without
            // stopping.
            detail::file_ops_checkpoint = stop_here;
            if (in_decrypt)
                decrypt_file(container, "pw", kUsb);
            else
                encrypt_file(src, "pw", kUsb, 0);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Status 0 proves the child stopped at the chosen step rather than finishing or failing.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        // Whatever the step: the plaintext is intact, or the container opens to it.
        const bool plain_ok = fs::exists(src) && read_bytes(src) == data;
        bool container_ok = false;
        if (fs::exists(container)) {
            // Verification judges the container without changing or consuming it.
            container_ok = verify_file(container, "pw", kUsb).ok;
        }
        // Either side alone is enough, since at a deleting step the input may already be partly
        // gone.
        EXPECT_TRUE(plain_ok || container_ok);
        // A leftover temporary file, if any, is one of ours and recognisable.
        for (const auto& n : names_in(dir_)) {
            if (n != "doc.txt" && n != "doc.txt.kaldren") {
                EXPECT_TRUE(is_temp_name(n)) << n;
            }
        }
        if (container_ok && plain_ok) {
            // Stopped between putting the result in place and deleting the
            // input: both are whole, and neither is replaced by the other.
            EXPECT_THROW(decrypt_file(container, "pw", kUsb), RefusedError);
            EXPECT_THROW(encrypt_file(src, "pw", kUsb, 0), RefusedError);
            EXPECT_EQ(read_bytes(src), data);
            EXPECT_TRUE(verify_file(container, "pw", kUsb).ok);
        } else if (container_ok) {
            // Only the container survived, and decrypting it must bring the data back.
            decrypt_file(container, "pw", kUsb);
            EXPECT_EQ(read_bytes(src), data);
        }
        // Each step starts from a fresh folder, so leftovers do not carry over.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
}
