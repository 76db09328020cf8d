// Writes the seed corpora of the fuzz targets into the folder given as the
// only argument (fuzz/corpus):
//
//   container_bytes/, container_file/, decrypt/: real containers of every
//     version made by encrypt_file with this build's cheap key derivation (each
//     cipher with and without a decoy slot; most under another password than
//     the one the decrypt target tries, some opening with it in the real or the
//     decoy slot), version 2 built from version 3, truncated ones, ones with
//     huge length fields, wrong magic, unknown versions, trailing bytes;
//   audit_log/: logs written by audit_log, tampered, with other line breaks,
//     short lines, bytes that are not UTF-8;
//   state_json/: statistics, cooldown state, bindings, reset files, backup
//     index and metadata (written by the store itself where it has a writer),
//     with wrong types, huge numbers and malformed JSON.
//
// The containers open only in the fuzz build (2 PBKDF2 iterations), which is
// why this program is built there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/cooldown.h"
#include "access/reset_password.h"
#include "backup/backup_store.h"
#include "core/audit_log.h"
#include "core/constants.h"
#include "core/digest.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/stats.h"
#include "engine/file_ops.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;
using namespace kaldren;
using namespace kaldren::fuzz;

namespace {

using Blob = std::vector<std::uint8_t>;

// Absolute path of the corpus folder given on the command line; every put() call writes its seed
// into a subfolder of it named after the fuzz target.
fs::path g_out;

// Creates the target's folder on every call (a no-op once it exists) and replaces any seed of the
// same name, so running the program twice overwrites rather than duplicates.
void put(const char* target, const std::string& name, std::string_view bytes) {
    const fs::path dir = g_out / target;
    fs::create_directories(dir);
    write_input(dir / name, bytes);
}

void put(const char* target, const std::string& name, const Blob& bytes) {
    put(target, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The three container targets share one corpus: each container seed is written unchanged into all
// three folders.
void put_container(const std::string& name, const Blob& bytes) {
    for (const char* t : {"container_bytes", "container_file", "decrypt"}) put(t, name, bytes);
}

Blob read_blob(const fs::path& p) {
    const std::string s = read_all(p);
    return Blob(s.begin(), s.end());
}

// Writes `v` little-endian, low byte first: 0x01020304 becomes 04 03 02 01 at `at`..`at`+3. `at()`
// throws on a write past the end instead of growing the blob.
void set_u32(Blob& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads the same little-endian layout back. The offsets below are always taken from the seeds' own
// bytes, so a patched length sits where the real one was.
std::uint32_t get_u32(const Blob& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b.at(at + i)) << (8 * i);
    return v;
}

// Keeps the first `n` bytes, clamped to the size: cutting a 90-byte blob at 200 returns all 90
// bytes rather than failing.
Blob cut(const Blob& b, std::size_t n) {
    return Blob(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}

const char* cipher_name(int c) {
    return c == CIPHER_AES ? "aes" : c == CIPHER_CHACHA20 ? "chacha" : "cascade";
}

// A real container of `content`, made by encrypt_file.
Blob make_container(std::string_view content, std::string_view password,
                    const std::optional<std::string>& duress, std::string_view decoy_content,
                    int cipher, long long max_attempts = 0) {
    // The plaintext goes into the sandbox's work folder. The container encrypt_file writes is read
    // into memory, then removed so no stray container is left there.
    const fs::path src = sandbox().work / "seed.txt";
    write_input(src, content);
    const Blob decoy(decoy_content.begin(), decoy_content.end());
    const fs::path out =
        encrypt_file(src, password, FUZZ_USB_ID, max_attempts, duress, decoy, cipher);
    Blob b = read_blob(out);
    fs::remove(out);
    return b;
}

void make_containers() {
    const std::string content = "KALDREN fuzz seed content\n";
    const std::string decoy = "decoy content";
    const std::string wrong = "seed-password";
    const std::string pw(FUZZ_PASSWORD);

    // Copies kept from the loop below; the mutated seeds later in this function are built from
    // them.
    Blob v3_chacha_decoy, v4_decoy, v1_plain, v3_aes_decoy_pw;
    for (int cipher : {CIPHER_AES, CIPHER_CHACHA20, CIPHER_CASCADE}) {
        for (bool with_decoy : {false, true}) {
            const std::optional<std::string> duress =
                with_decoy ? std::optional<std::string>("seed-duress") : std::nullopt;
            const std::string tag = std::string(cipher_name(cipher)) + (with_decoy ? "-decoy" : "");
            // Five attempts, the same content and the same decoy; only the password differs, so
            // the decrypt target takes the wrong-password path on these.
            const Blob other = make_container(content, wrong, duress, decoy, cipher, 5);
            // The version tag is byte 8 of the container encrypt_file chose, e.g.
            // "v3-chacha-decoy-other-password".
            const std::string v = "v" + std::to_string(other.at(8)) + "-";
            put_container(v + tag + "-other-password", other);
            put_container(v + tag + "-opens", make_container(content, pw, duress, decoy, cipher));
            if (with_decoy)
                put_container(v + tag + "-decoy-opens",
                              make_container(content, wrong, pw, decoy, cipher));
            if (cipher == CIPHER_CHACHA20 && with_decoy) v3_chacha_decoy = other;
            if (cipher == CIPHER_CASCADE && with_decoy) v4_decoy = other;
            if (cipher == CIPHER_AES && !with_decoy) v1_plain = other;
        }
    }
    // An AES container with a decoy whose real slot opens with FUZZ_PASSWORD. The version-2 seeds
    // derived from it therefore can open too.
    v3_aes_decoy_pw = make_container(content, pw, std::string("seed-duress"), decoy, CIPHER_AES);

    // Empty contents: a 55-byte version 1, an empty cascade.
    put_container("v1-aes-empty", make_container("", wrong, std::nullopt, "", CIPHER_AES));
    put_container("v4-cascade-empty", make_container("", wrong, std::nullopt, "", CIPHER_CASCADE));

    // Version 2 is never written: drop the cipher id bytes of a version-3
    // AES container with a decoy (offset 10 and the decoy's first byte).
    {
        // The 4-byte value at 57 is read as a length n. The decoy's first byte sits at 61 + n.
        // That later offset is erased first: erasing offset 10 first would shift it down by one.
        Blob v2 = v3_aes_decoy_pw;
        const std::uint32_t n = get_u32(v2, 57);
        const std::size_t decoy_id_at = 61 + n;
        v2.erase(v2.begin() + static_cast<std::ptrdiff_t>(decoy_id_at));
        v2.erase(v2.begin() + 10);
        // Offset 8 holds the version, so the shortened bytes are relabelled version 2.
        v2[8] = FORMAT_VER_2;
        put_container("v2-aes-decoy-opens", v2);
        // The same version-2 bytes with byte 9 set to 3, a value no encrypt_file call here wrote.
        Blob flags3 = v2;
        flags3[9] = 3;
        put_container("v2-flags-3", flags3);
        // After offset 10 was removed, the decoy section starts at 60 + n. Cutting there, with
        // byte 9 cleared, leaves a version-2 container with only the real slot.
        Blob no_decoy = cut(v2, 60 + n);
        no_decoy[9] = 0;
        put_container("v2-aes-opens", no_decoy);
        Blob huge = v2;
        // The length read at 57 before the erase now sits at 56, one byte earlier, because offset
        // 10 was removed in front of it.
        set_u32(huge, 56, 0xFFFFFFFFu);
        put_container("v2-huge-length", huge);
    }

    // Truncated ones.
    for (std::size_t n : {0u, 8u, 54u, 55u, 56u, 58u, 60u, 61u, 70u, 87u, 90u})
        put_container("v3-chacha-decoy-cut-" + std::to_string(n), cut(v3_chacha_decoy, n));
    {
        // Cuts around the start of the decoy section: at it, one byte in, and at +46 and +49, just
        // past the decoy length field the next block patches at +45.
        const std::size_t decoy_at = 61 + get_u32(v3_chacha_decoy, 57);
        for (std::size_t n : {decoy_at, decoy_at + 1, decoy_at + 46, decoy_at + 49})
            put_container("v3-chacha-decoy-cut-" + std::to_string(n), cut(v3_chacha_decoy, n));
    }
    // Fixed cuts plus one byte short of the full v4 container. The size - 1 entry keeps the last
    // cut inside the data whatever the container's size.
    for (std::size_t n : {std::size_t{57}, std::size_t{61}, std::size_t{100}, std::size_t{109},
                          std::size_t{150}, std::size_t{200}, v4_decoy.size() - 1})
        put_container("v4-decoy-cut-" + std::to_string(n), cut(v4_decoy, n));
    put_container("v1-cut-60", cut(v1_plain, 60));

    // Huge length fields.
    {
        // The chacha seed gets its main length at 57 set to all ones, then the length field 45
        // bytes into its decoy section.
        Blob b = v3_chacha_decoy;
        set_u32(b, 57, 0xFFFFFFFFu);
        put_container("v3-huge-length", b);
        b = v3_chacha_decoy;
        set_u32(b, 61 + get_u32(b, 57) + 45, 0xFFFFFFFFu);
        put_container("v3-huge-decoy-length", b);
        // In the cascade seed the value at 13 + 44 is read as layer 1's length. Layer 2's fields
        // then begin 48 bytes past 13 plus that length, and its own length sits 44 bytes further.
        b = v4_decoy;
        set_u32(b, 13 + 44, 0xFFFFFFFFu);
        put_container("v4-huge-layer1-length", b);
        b = v4_decoy;
        const std::size_t layer2 = 13 + 48 + get_u32(b, 13 + 44);
        set_u32(b, layer2 + 44, 0x80000000u);
        put_container("v4-huge-layer2-length", b);
        b = v4_decoy;
        set_u32(b, layer2 + 44, 0);
        put_container("v4-zero-layer2-length", b);
    }

    // Headers that do not parse or name something odd.
    {
        // Lowercasing the first magic byte is enough for a bad-magic seed.
        Blob b = v1_plain;
        b[0] = 'k';
        put_container("bad-magic", b);
        for (int ver : {0, 5, 255}) {
            b = v1_plain;
            b[8] = static_cast<std::uint8_t>(ver);
            put_container("version-" + std::to_string(ver), b);
        }
        b = v1_plain;
        // Bytes 9 and 10 both set to 0xFF, the seed named for 65535 attempts.
        b[9] = b[10] = 0xFF;
        put_container("v1-max-attempts-65535", b);
        b = v3_chacha_decoy;
        // Byte 10 is the cipher byte in these seeds: one unknown value, the cascade id inside a v3
        // container, and zero inside a v4 one.
        b[10] = 7;
        put_container("v3-cipher-7", b);
        b = v3_chacha_decoy;
        b[10] = CIPHER_CASCADE;
        put_container("v3-cipher-cascade", b);
        b = v4_decoy;
        b[10] = 0;
        put_container("v4-cipher-byte-0", b);
        b = v3_chacha_decoy;
        b.insert(b.end(), {'t', 'r', 'a', 'i', 'l'});
        put_container("v3-trailing-bytes", b);
        // Zero-filled 55 bytes with only the magic and version 4 set, the same size as the empty
        // version-1 container above.
        put_container("magic-only-55", [] {
            Blob m(55, 0);
            std::copy(MAGIC.begin(), MAGIC.end(), m.begin());
            m[8] = FORMAT_VER_4;
            return m;
        }());
    }
}

void make_audit_logs() {
    std::error_code ec;
    // Starting from no log makes real.log hold only the lines written below.
    fs::remove(AUDIT_LOG_FILE, ec);
    const std::string usb(FUZZ_USB_ID);
    audit_log("STARTUP", std::string(APP_NAME), "OK");
    // The entries carry a non-ASCII name and a "|" inside a target, so the log reader meets its
    // separator inside a field.
    audit_log("ENCRYPT", "report.pdf", "OK", usb, "AES-256-GCM");
    audit_log("DECRYPT", "report.pdf.kaldren", "FAIL", usb);
    audit_log("VERIFY", "notes.txt.kaldren", "OK", usb);
    audit_log("USB_BIND", "/media/user/KEY", "OK", usb);
    audit_log("BACKUP_CREATE", "Docs «2024»", "OK", "", "3 files");
    audit_log("ENCRYPT", "a|b.txt", "OK", usb, "CASCADE");
    const std::string log = read_all(AUDIT_LOG_FILE);
    put("audit_log", "real.log", log);

    std::string tampered = log;
    // Changes one character of the first "ENCRYPT" only, so the other lines stay as the logger
    // wrote them.
    tampered[tampered.find("ENCRYPT") + 1] = 'X';
    put("audit_log", "tampered.log", tampered);

    std::string crlf;
    // Every "\n" becomes "\r\n"; nothing else changes.
    for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    put("audit_log", "crlf.log", crlf);

    // A second, separate log whose targets hold a Unicode line separator and a raw newline.
    fs::remove(AUDIT_LOG_FILE, ec);
    audit_log("ENCRYPT", "line\xE2\x80\xA8sep.txt", "OK", usb, "ChaCha20-Poly1305");
    audit_log("DECRYPT", "new\nline", "OK", usb);
    put("audit_log", "breaks-in-target.log", read_all(AUDIT_LOG_FILE));

    // The first line with its newline stripped, for a log that ends mid-line.
    const std::string first_line = log.substr(0, log.find('\n'));
    put("audit_log", "one-line-no-newline.log", first_line);
    put("audit_log", "short-lines.log",
        "2024-01-01T10:00:00|ENCRYPT|OK\n\n|||||\n||||||\n" + first_line + "|more|fields\n");
    // The appended line carries a 0xFF byte, which is never valid in UTF-8.
    put("audit_log", "not-utf8.log", log + "2024-01-01T10:00:00|ENCRYPT|OK|\xFF|x||0\n");
    put("audit_log", "empty.log", "");
}

// Copies a state file the engine wrote.
void take(const std::string& name, const fs::path& file) {
    // Copies the file's current bytes, so each seed is the engine's own output at that moment.
    put("state_json", name, read_all(file));
}

void make_state_files() {
    const char* t = "state_json";

    // Statistics.
    _save_stats(default_stats());
    // Saved defaults first, then the same file after one encrypt and one decrypt of 1536 bytes
    // each.
    take("stats-default.json", STATS_FILE);
    stats_inc_encrypt(1536);
    stats_inc_decrypt(1536);
    take("stats-used.json", STATS_FILE);
    put(t, "stats-foreign-keys.json",
        "{\n  \"theme\": \"dark\",\n  \"files_encrypted\": 2,\n  \"extra\": [1, {\"a\": null}]\n}");
    put(t, "stats-bad-types.json",
        "{\"files_encrypted\": \"3\", \"bytes_encrypted\": -5, \"files_decrypted\": 2.5, "
        "\"last_activity\": 7}");
    // The first number is the largest 64-bit unsigned value; 1e400 lies beyond the range of a
    // double.
    put(t, "stats-huge.json",
        "{\"files_encrypted\": 18446744073709551615, \"bytes_encrypted\": 1e400}");
    // Found by this target: a whole number beyond 64 bits reads as a double
    // that no counter can hold.
    put(t, "regress-stats-counter-beyond-uint64.json",
        "{\"files_encrypted\": 18446744077309551615, \"bytes_encrypted\": 0e400}");

    // Cooldown state.
    brute_mark_fail();
    // The state after one failure, then after a success, both as the engine writes them.
    take("brute-after-fail.json", BRUTE_STATE_FILE);
    brute_mark_success();
    take("brute-after-success.json", BRUTE_STATE_FILE);
    put(t, "brute-count-only.json", "{\"fail_count\": 3}");
    put(t, "brute-bad-ts.json", "{\"fail_count\": 5, \"last_fail_ts\": \"yesterday\"}");
    put(t, "brute-float-count.json", "{\"fail_count\": 4.9, \"last_fail_ts\": 1.5e9}");
    // The smallest 64-bit signed count and the largest finite double as the time.
    put(t, "brute-extremes.json",
        "{\"fail_count\": -9223372036854775808, \"last_fail_ts\": 1.7976931348623157e308}");
    put(t, "brute-future.json", "{\"fail_count\": 50000, \"last_fail_ts\": 4102444800.25}");
    // 5e-324 is the smallest positive double, a subnormal.
    put(t, "brute-tiny-ts.json", "{\"fail_count\": 1, \"last_fail_ts\": 5e-324}");

    // Bindings.
    const std::string id(FUZZ_USB_ID);
    // Two bound ids plus "primary" and "path" members beside the list.
    put(t, "bindings-list.json",
        "{\n  \"usb_ids\": [\n    \"" + id + "\",\n    \"" + std::string(64, 'a') +
            "\"\n  ],\n  \"primary\": \"" + id + "\",\n  \"path\": \"/media/user/KEY\"\n}");
    put(t, "bindings-old-form.json", "{\"usb_id\": \"" + id + "\"}");
    // The old single-id member together with a list that repeats one id.
    put(t, "bindings-both.json",
        "{\"usb_id\": \"old\", \"usb_ids\": [\"" + id + "\", \"" + id + "\"]}");
    put(t, "bindings-not-strings.json", "{\"usb_ids\": [\"" + id + "\", 5, null]}");
    put(t, "bindings-empty.json", "{\"usb_ids\": [], \"primary\": null}");
    put(t, "bindings-not-array.json", "{\"usb_ids\": \"" + id + "\", \"usb_id\": 1}");

    // Reset files: one whose hash is the decrypt password's, so a reset
    // succeeds; locked, exhausted, two failures, no hash.
    const fs::path& drive = sandbox().drive;
    // A reset hash of FUZZ_PASSWORD, so do_reset_counters with the fuzz password succeeds on this
    // seed.
    create_reset_password(drive, FUZZ_PASSWORD);
    take("reset-opens.json", _reset_cfg_path(drive));
    // A fresh reset password, then wrong attempts: the file is taken after the second failure and
    // again after the third.
    create_reset_password(drive, "other");
    (void)do_reset_counters(drive, "wrong");
    (void)do_reset_counters(drive, "wrong");
    take("reset-two-failures.json", _reset_cfg_path(drive));
    (void)do_reset_counters(drive, "wrong");
    take("reset-locked.json", _reset_cfg_path(drive));
    // The right hash with reset_count 3, the seed named exhausted.
    put(t, "reset-exhausted.json",
        "{\"reset_hash\": \"" + sha256_hex(FUZZ_PASSWORD) + "\", \"reset_count\": 3}");
    put(t, "reset-no-hash.json", "{\"reset_count\": 1, \"reset_fail_count\": 2, \"note\": \"x\"}");
    put(t, "reset-odd-types.json",
        "{\"reset_hash\": 12, \"reset_count\": \"2\", \"reset_locked\": \"\", "
        "\"reset_fail_count\": 2.99}");

    // Backup index and metadata, written by the store.
    const fs::path a = sandbox().work / "a.txt";
    const fs::path b = sandbox().work / "b.txt";
    write_input(a, std::string_view("alpha"));
    write_input(b, std::string_view("beta"));
    // One of the three paths does not exist. Only create_backup's overall result is checked, and a
    // failure ends the program with status 1.
    const BackupResult made = create_backup({a.string(), "/nonexistent", b.string()}, "Docs «2024»",
                                            std::string(FUZZ_PASSWORD));
    if (!made.ok) {
        std::fprintf(stderr, "make_seeds: create_backup failed: %s\n", made.message.c_str());
        std::exit(1);
    }
    take("backup-index.json", BACKUP_INDEX);
    const std::vector<BackupIndexEntry> index = _load_backup_index();
    // The first index entry names the folder whose meta.json is copied; at() throws if the index
    // came back empty.
    take("backup-meta.json", BACKUP_DIR / index.at(0).id / "meta.json");
    put(t, "backup-index-odd.json",
        "[1, {\"id\": \"x\"}, {\"id\": \"y\", \"file_count\": -1, \"total_size\": 1.5, "
        "\"pw_hash\": null}, \"z\"]");
    // File names "../up" and empty, a numeric backup name, an original path that is relative, and
    // an idx of the largest 64-bit value.
    put(t, "backup-meta-unsafe-names.json",
        "{\"id\": \"x\", \"name\": 3, \"files\": [{\"idx\": 0, \"original_path\": \"rel/p\", "
        "\"name\": \"../up\"}, {\"idx\": 18446744073709551615, \"original_path\": \"/a\", "
        "\"name\": \"\"}]}");
    put(t, "backup-meta-bad-file.json", "{\"files\": [{\"idx\": \"0\", \"name\": \"a\"}]}");
    put(t, "backup-meta-no-files.json", "{\"id\": \"x\", \"name\": \"n\"}");

    // Malformed JSON.
    put(t, "bad-empty.json", "");
    put(t, "bad-open-brace.json", "{");
    put(t, "bad-open-array.json", "[");
    put(t, "bad-missing-value.json", "{\"fail_count\":");
    put(t, "bad-trailing-comma.json", "{\"files_encrypted\": 1,}");
    // Nested brackets that never close properly.
    put(t, "bad-nested.json", "[[[[[[[[[[[[[[[[{\"a\": [[[[]]]]}]]]]]]]]]]]]]]]]");
    put(t, "bad-bom.json", "\xEF\xBB\xBF{\"fail_count\": 1}");
    // A lone UTF-16 surrogate escape; the next seed holds a lead byte followed by a byte that
    // cannot continue it.
    put(t, "bad-lone-surrogate.json", "{\"usb_ids\": [\"\\ud800\"]}");
    put(t, "bad-not-utf8.json", "{\"usb_ids\": [\"\xC3\x28\"]}");
    put(t, "bad-trailing-data.json", "{} {}");
    put(t, "bad-scalar.json", "42");
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong argument count prints the usage and returns 2 without touching any folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_out = fs::absolute(argv[1]);
    (void)sandbox();
    // Containers, logs, then state files. make_audit_logs clears the log before writing its own
    // lines, so any lines left by the container step never reach real.log.
    make_containers();
    make_audit_logs();
    make_state_files();
    std::printf("seeds written to %s\n", g_out.c_str());
    return 0;
}
