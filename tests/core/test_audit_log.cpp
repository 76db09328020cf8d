/*
 * Tests the audit log, where each audit_log call appends one line of bar-separated fields (time,
 * operation, result, drive, target, extra) and a check field: the first eight bytes of a SHA-256
 * of everything before the last bar, in lowercase hex. load_audit_log reads a window of the last
 * lines back as AuditEntry records that carry a validity flag, and export_audit_log copies the
 * file. The TempHome fixture gives each test a fresh home, so AUDIT_LOG_FILE and CONFIG_DIR start
 * absent. The helpers compute the check independently, split lines at every bar, and append raw
 * bytes to plant malformed lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/audit_log.h"
#include "core/errors.h"
#include "core/paths.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;

namespace {

// The check field worked out here, with OpenSSL's EVP interface directly.
std::string expected_check(std::string_view body) {
    // EVP_MAX_MD_SIZE fits any digest; SHA-256 fills 32 bytes, of which only the first eight are
    // used.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(body.data(), body.size(), md, &len, EVP_sha256(), nullptr), 1);
    std::string hex;
    // Eight bytes become sixteen hex characters, the same length asserted for entries' hmac
    // further down.
    for (unsigned int i = 0; i < 8; ++i) {
        char two[3];
        // Size 3 holds two digits and the terminating NUL; %02x pads, so byte 0x0a gives "0a"
        // rather than "a".
        std::snprintf(two, sizeof two, "%02x", md[i]);
        hex += two;
    }
    return hex;
}

// Binary mode keeps every byte, including CR and non-ASCII bytes, so the tests see exactly what
// was written.
std::string read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Bypasses audit_log, so nothing is repaired and no check is computed; used to plant short, blank,
// oversized or invalid lines.
void append_raw(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::app);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Splits at every bar with no regard for field meaning, so a line with n bars gives n+1 parts,
// e.g. "a||b" gives "a", "", "b".
std::vector<std::string> split_bars(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(line.substr(start, bar - start));
    // The tail after the last bar is always added, so a line without bars still yields one part.
    parts.push_back(line.substr(start));
    return parts;
}

// YYYY-MM-DDTHH:MM:SS
bool is_iso_second(const std::string& ts) {
    // 'd' accepts any ASCII digit and every other character must match exactly; fractional seconds
    // or a zone suffix fail the length test.
    const std::string shape = "dddd-dd-ddTdd:dd:dd";
    if (ts.size() != shape.size()) return false;
    for (std::size_t i = 0; i < ts.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(ts[i])) : ts[i] != shape[i])
            return false;
    return true;
}

// Sixty-four characters; the drive field keeps only the first twelve.
const std::string kId64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

}  // namespace

class AuditLog : public test::TempHome {};

TEST_F(AuditLog, WritesOneLineWithFieldsInOrderAndCheck) {
    // Arguments are operation, target, result, drive id, extra, but the line stores the result
    // before the drive and the target.
    audit_log("ENCRYPT", "report.pdf", "OK", kId64, "AES-256-GCM");
    const std::string text = read_all(AUDIT_LOG_FILE);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    // Drops the single trailing newline; the next check shows the event produced no inner line
    // break.
    const std::string line = text.substr(0, text.size() - 1);
    EXPECT_EQ(line.find('\n'), std::string::npos);

    const std::vector<std::string> f = split_bars(line);
    ASSERT_EQ(f.size(), 7u);
    EXPECT_TRUE(is_iso_second(f[0])) << f[0];
    EXPECT_EQ(f[1], "ENCRYPT");
    EXPECT_EQ(f[2], "OK");  // the result comes before the target in the line
    EXPECT_EQ(f[3], "0123456789ab\u2026");
    EXPECT_EQ(f[4], "report.pdf");
    EXPECT_EQ(f[5], "AES-256-GCM");
    // The check covers the timestamp through the extra field with their separators, but not the
    // bar that precedes the check.
    EXPECT_EQ(f[6], expected_check(line.substr(0, line.rfind('|'))));
    EXPECT_TRUE(_verify_audit_line(line));
}

TEST_F(AuditLog, DriveFieldCountsCharactersNotBytes) {
    const struct {
        std::string id, field;
    } cases[] = {
        {"", "\u2014"},
        {kId64, "0123456789ab\u2026"},
        {"abc", "abc\u2026"},
        {"0123456789ab", "0123456789ab\u2026"},
        // Thirteen two-byte characters keep twelve of them.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u2026"},
        {"\U0001d11e\u20ac", "\U0001d11e\u20ac\u2026"},
    };
    // The extra argument is omitted, and entries read it back as empty. An empty id shows as an em
    // dash; any other id gets an ellipsis even when twelve characters or shorter; cutting counts
    // code points, so thirteen two-byte characters (26 bytes) keep twelve characters, not six.
    for (const auto& c : cases) audit_log("VERIFY", "x", "OK", c.id);
    const std::vector<AuditEntry> entries = load_audit_log();
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].usb, cases[i].field) << i;
        EXPECT_TRUE(entries[i].valid) << i;
        EXPECT_EQ(entries[i].extra, "") << i;
    }
}

TEST_F(AuditLog, BarsInATargetAreKeptAndShiftNoField) {
    // The target is the only field whose bars are written unchanged, so this line splits into
    // eight parts, not seven.
    audit_log("ENCRYPT", "a|b.txt", "OK", "", "CASCADE");
    // Written as it always was: the target's bar is part of the line.
    std::string line = read_all(AUDIT_LOG_FILE);
    line.pop_back();
    const std::vector<std::string> f = split_bars(line);
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[4] + "|" + f[5], "a|b.txt");
    EXPECT_EQ(f[7], expected_check(line.substr(0, line.rfind('|'))));

    // Fields are taken by position from both ends of the line, so the bar inside the target is
    // recovered and the entry still validates.
    const std::vector<AuditEntry> entries = load_audit_log();
    ASSERT_EQ(entries.size(), 1u);
    const AuditEntry& e = entries[0];
    EXPECT_TRUE(e.valid);
    EXPECT_EQ(e.operation, "ENCRYPT");
    EXPECT_EQ(e.result, "OK");
    EXPECT_EQ(e.usb, "\u2014");
    EXPECT_EQ(e.target, "a|b.txt");
    EXPECT_EQ(e.extra, "CASCADE");
    EXPECT_EQ(e.hmac, f[7]);
}

TEST_F(AuditLog, BarsInOtherFieldsAreReplaced) {
    // Bars in the drive and extra fields become U+FFFD, which keeps the fields on either side of
    // the target countable; "ab|cd" becomes five characters plus the ellipsis.
    audit_log("VERIFY", "t|u", "OK", "ab|cd", "x|FAIL|y");
    const std::vector<AuditEntry> entries = load_audit_log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].valid);
    EXPECT_EQ(entries[0].usb, "ab\ufffdcd\u2026");
    EXPECT_EQ(entries[0].target, "t|u");
    EXPECT_EQ(entries[0].extra, "x\ufffdFAIL\ufffdy");
}

TEST_F(AuditLog, ChangingAnyCharacterInvalidatesTheLine) {
    // The two-byte character in the target exercises per-character replacement below.
    audit_log("DECRYPT", "caf\u00e9.kaldren", "FAIL", kId64, "");
    std::string line = read_all(AUDIT_LOG_FILE);
    line.pop_back();
    ASSERT_TRUE(_verify_audit_line(line));
    // Replace each character (not byte) in turn, the check field included.
    for (std::size_t i = 0; i < line.size();) {
        // n counts the lead byte and its continuation bytes (10xxxxxx), so the two-byte character
        // is swapped as one unit and the changed line stays valid UTF-8; a failure then comes from
        // the check, not from bad encoding.
        std::size_t n = 1;
        while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
        std::string changed = line;
        // The replacement always differs from the original: an X becomes Y, anything else becomes
        // X.
        changed.replace(i, n, line[i] == 'X' ? "Y" : "X");
        EXPECT_FALSE(_verify_audit_line(changed)) << "character at byte " << i;
        i += n;
    }
    // Uppercasing only the hex digits of the check must fail, since the check is written in
    // lowercase and compared exactly.
    std::string upper = line;
    for (std::size_t i = upper.rfind('|') + 1; i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    EXPECT_FALSE(_verify_audit_line(upper));
    EXPECT_FALSE(_verify_audit_line(line + "0"));
    EXPECT_FALSE(_verify_audit_line("no bar at all"));
    EXPECT_FALSE(_verify_audit_line(""));
    // One bar and a matching check are enough for a line to verify; seven fields are not required
    // by _verify_audit_line.
    EXPECT_TRUE(_verify_audit_line("|" + expected_check("")));
}

TEST_F(AuditLog, KeepsTheLastLinesOldestFirst) {
    // The default window is 500 lines, so file-0 to file-99 fall out; a window of 1000 returns all
    // 600, and a window of 3 returns file-597 to file-599.
    for (int i = 0; i < 600; ++i) audit_log("ENCRYPT", "file-" + std::to_string(i), "OK");
    std::vector<AuditEntry> entries = load_audit_log();
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front().target, "file-100");
    EXPECT_EQ(entries.back().target, "file-599");
    EXPECT_EQ(load_audit_log(1000).size(), 600u);
    entries = load_audit_log(3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].target, "file-597");
}

TEST_F(AuditLog, ShortLinesAreSkippedButCountTowardTheWindow) {
    // Five lines result: STARTUP, a six-part line, a blank line, VERIFY, and a nine-part line; the
    // first two planted ones are dropped on load, the last is kept.
    audit_log("STARTUP", "KALDREN", "OK");
    append_raw(AUDIT_LOG_FILE, "a|b|c|d|e|f\n\n");
    audit_log("VERIFY", "last.txt", "FAIL");
    append_raw(AUDIT_LOG_FILE, "1|2|3|4|5|6|7|8|9\n");

    std::vector<AuditEntry> entries = load_audit_log();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].operation, "STARTUP");
    EXPECT_EQ(entries[1].result, "FAIL");
    EXPECT_TRUE(entries[1].valid);
    // More than seven parts: four from the start, two from the end, and the
    // target is what lies between.
    EXPECT_EQ(entries[2].ts, "1");
    EXPECT_EQ(entries[2].usb, "4");
    EXPECT_EQ(entries[2].target, "5|6|7");
    EXPECT_EQ(entries[2].extra, "8");
    EXPECT_EQ(entries[2].hmac, "9");
    // Its check "9" does not match, so the entry is returned but marked invalid.
    EXPECT_FALSE(entries[2].valid);

    // The window takes the last three lines before skipping, so the blank line uses a slot and
    // only two entries remain.
    entries = load_audit_log(3);  // the blank line is one of the last three
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].target, "last.txt");
}

// A name is the user's (or an attacker's) text. Whatever it holds, its event
// stays one valid line with the fields in place, the next line stays intact,
// and the file holds nothing a reader splits lines at or a terminal obeys.
TEST_F(AuditLog, NamesCannotForgeHideOrSplitLines) {
    // A complete line with a correct check; if a newline in a name got through, a reader would
    // find this as a genuine DECRYPT OK entry.
    const std::string forged_body = "2024-01-01T00:00:00|DECRYPT|OK|\u2014|forged.txt|";
    const std::string forged = forged_body + "|" + expected_check(forged_body);
    // Each line-breaking or terminal-control character (CR, LF, VT, FF, separators, NEL, CSI, ESC,
    // BEL, DEL, NUL, tab) becomes one U+FFFD, so CRLF gives two; bars and printable non-ASCII are
    // kept.
    const struct {
        std::string name, target;
    } cases[] = {
        {"x\n" + forged, "x\ufffd" + forged},
        {"x\r" + forged, "x\ufffd" + forged},
        {"x\r\n" + forged, "x\ufffd\ufffd" + forged},
        {"hide\r", "hide\ufffd"},
        {"a\vb\fc\x1c"
         "d\x1d"
         "e\x1e"
         "f",
         "a\ufffdb\ufffdc\ufffdd\ufffde\ufffdf"},
        {"two\u2028parts\u2029", "two\ufffdparts\ufffd"},
        {"nel\u0085csi\u009b", "nel\ufffdcsi\ufffd"},
        {"\x1b[2J\x1b]0;title\x07.txt", "\ufffd[2J\ufffd]0;title\ufffd.txt"},
        {"del\x7f\x7f", "del\ufffd\ufffd"},
        {std::string("nul\0tab\t", 8), "nul\ufffdtab\ufffd"},
        {"|||||||", "|||||||"},
        {"x|OK|" + forged, "x|OK|" + forged},
        {"caf\u00e9 \u2014 ok.txt", "caf\u00e9 \u2014 ok.txt"},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        // Starting from an absent log makes the newline count and the two loaded entries belong to
        // this case alone.
        fs::remove(AUDIT_LOG_FILE, ec);
        audit_log("DECRYPT", c.name, "FAIL", kId64, "");
        // A second, ordinary event shows the first one's name did not spill into the next line.
        audit_log("ENCRYPT", "plain", "OK");

        const std::string text = read_all(AUDIT_LOG_FILE);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << c.target;
        // Every byte is at least 0x20 and not DEL, apart from the newlines: no C0 control
        // survives.
        for (unsigned char ch : text)
            EXPECT_TRUE((ch >= 0x20 && ch != 0x7f) || ch == '\n') << c.target << int(ch);
        // Multi-byte forms of NEL, CSI and the Unicode line and paragraph separators; split_lines
        // breaks at some of them, so they must be absent as bytes too.
        for (const char* bad : {"\u0085", "\u009b", "\u2028", "\u2029"})
            EXPECT_EQ(text.find(bad), std::string::npos) << c.target;

        const std::vector<AuditEntry> entries = load_audit_log();
        ASSERT_EQ(entries.size(), 2u) << c.target;
        EXPECT_TRUE(entries[0].valid) << c.target;
        EXPECT_EQ(entries[0].operation, "DECRYPT");
        EXPECT_EQ(entries[0].result, "FAIL");
        EXPECT_EQ(entries[0].usb, "0123456789ab\u2026");
        EXPECT_EQ(entries[0].target, c.target);
        EXPECT_EQ(entries[0].extra, "");
        EXPECT_EQ(entries[0].hmac.size(), 16u);
        EXPECT_TRUE(entries[1].valid);
        EXPECT_EQ(entries[1].target, "plain");
    }
}

TEST_F(AuditLog, InvalidUtf8AnywhereLoadsAsEmpty) {
    audit_log("STARTUP", "KALDREN", "OK");
    // One invalid byte anywhere makes the whole load empty, including the valid lines around it.
    append_raw(AUDIT_LOG_FILE, "\xff\n");
    audit_log("STARTUP", "KALDREN", "OK");
    EXPECT_TRUE(load_audit_log().empty());
}

TEST_F(AuditLog, TextThatIsNotUtf8IsRecordedWithReplacementCharacters) {
    // The writer repairs instead: each invalid byte becomes one U+FFFD and the line validates.
    audit_log("ENCRYPT", "bad\xff\xfename", "OK", "", "x");
    const std::vector<AuditEntry> entries = load_audit_log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].target, "bad\ufffd\ufffdname");
    EXPECT_TRUE(entries[0].valid);
}

TEST_F(AuditLog, MissingLogLoadsEmpty) {
    EXPECT_FALSE(fs::exists(AUDIT_LOG_FILE));
    EXPECT_TRUE(load_audit_log().empty());
}

TEST_F(AuditLog, UnreadableLogLoadsEmpty) {
    // Root reads files regardless of permission bits, so the check cannot fail there.
    if (test::is_root()) GTEST_SKIP() << "root reads files whatever their permission bits";
    audit_log("STARTUP", "KALDREN", "OK");
    fs::permissions(AUDIT_LOG_FILE, fs::perms::none);
    EXPECT_TRUE(load_audit_log().empty());
}

TEST_F(AuditLog, NeverFailsWhenTheFolderCannotBeMade) {
    // A regular file where the folder belongs makes folder creation fail; audit_log must swallow
    // that and leave the file.
    std::ofstream(CONFIG_DIR) << "a file where the folder should be";
    EXPECT_NO_THROW(audit_log("STARTUP", "KALDREN", "OK"));
    EXPECT_TRUE(fs::is_regular_file(CONFIG_DIR));
}

TEST_F(AuditLog, ConcurrentAppendsNeverInterleave) {
    // 3000-character targets make each line long; the test demands 4 threads times 50 appends give
    // 200 lines, each whole and valid.
    const std::string long_target(3000, 't');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                audit_log("ENCRYPT", long_target + std::to_string(t), "OK", kId64, "x");
        });
    for (auto& th : threads) th.join();
    const std::vector<AuditEntry> entries = load_audit_log(1000);
    ASSERT_EQ(entries.size(), 200u);
    for (const AuditEntry& e : entries) EXPECT_TRUE(e.valid);
}

TEST_F(AuditLog, ExportWithoutLogWritesNothing) {
    test::TempDir out;
    const fs::path dest = out / "export.log";
    // With no log it returns zero and creates no destination.
    EXPECT_EQ(export_audit_log(dest), 0u);
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(AuditLog, ExportCopiesBytesTimeAndMode) {
    audit_log("STARTUP", "KALDREN", "OK");
    audit_log("ENCRYPT", "a.txt", "OK", kId64, "AES-256-GCM");
    // Copied byte for byte; the count of three is two events plus this line, its CRLF being one
    // boundary.
    append_raw(AUDIT_LOG_FILE, "not an entry\r\n");
    // Access time, then modification time; only the modification time, nanoseconds included, is
    // checked on the copy.
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'234'567'890, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, AUDIT_LOG_FILE.c_str(), times, 0), 0);
    ASSERT_EQ(::chmod(AUDIT_LOG_FILE.c_str(), 0640), 0);

    test::TempDir out;
    const fs::path dest = out / "export.log";
    // An existing file at the destination is replaced.
    std::ofstream(dest) << "an older file the user had there";
    EXPECT_EQ(export_audit_log(dest), 3u);

    EXPECT_EQ(read_all(dest), read_all(AUDIT_LOG_FILE));
    struct stat st {};
    ASSERT_EQ(::stat(dest.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'234'567'890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'789);
    // Nothing but the copy is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// The parent folder is absent, so export throws SystemError carrying ENOENT and the strerror text.
TEST_F(AuditLog, ExportFailureCarriesTheSystemMessage) {
    audit_log("STARTUP", "KALDREN", "OK");
    test::TempDir out;
    const fs::path dest = out / "missing-folder" / "export.log";
    try {
        export_audit_log(dest);
        FAIL() << "export into a missing folder succeeded";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos) << e.what();
    }
}

TEST(AuditText, SplitLinesFollowsEveryLineBoundary) {
    using V = std::vector<std::string_view>;
    const struct {
        std::string_view text;
        V lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\r", {"a", ""}},
        {"a\vb\fc", {"a", "b", "c"}},
        {"a\x1c"
         "b\x1d"
         "c\x1e"
         "d",
         {"a", "b", "c", "d"}},
        {"a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
        {"a\tb|c\u00a0d", {"a\tb|c\u00a0d"}},
        {"a\xff\nb", {"a\xff", "b"}},
    };
    // Each of LF, CR, CRLF, VT, FF, the three separators, NEL, LS and PS ends a line; a final
    // boundary adds no empty line, but "\n" alone yields one; tab, bar, no-break space and invalid
    // bytes stay inside lines.
    for (const auto& c : cases) EXPECT_EQ(detail::split_lines(c.text), c.lines) << c.text;
}

TEST(AuditText, Utf8Validation) {
    const struct {
        std::string_view text;
        bool valid;
        std::string_view repaired;
    } cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"\u00e9\u20ac\U0001d11e\U0010ffff", true, "\u00e9\u20ac\U0001d11e\U0010ffff"},
        {"\xc0\x80", false, "\ufffd\ufffd"},                      // overlong NUL
        {"\xe0\x80\x80", false, "\ufffd\ufffd\ufffd"},            // overlong
        {"\xed\xa0\x80", false, "\ufffd\ufffd\ufffd"},            // surrogate
        {"\xf4\x90\x80\x80", false, "\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
        {"a\xe2\x82", false, "a\ufffd"},                          // cut short
        {"\xe2\x82x", false, "\ufffdx"},
        {"\x80", false, "\ufffd"},
        {"a\xffz", false, "a\ufffdz"},
    };
    // Overlong forms, surrogates and values above U+10FFFF give one U+FFFD per byte, while a
    // sequence cut short at the end gives a single U+FFFD.
    for (const auto& c : cases) {
        EXPECT_EQ(detail::is_valid_utf8(c.text), c.valid) << c.text;
        EXPECT_EQ(detail::to_valid_utf8(c.text), c.repaired) << c.text;
    }
}
