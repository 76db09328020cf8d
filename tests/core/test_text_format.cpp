/*
 * Table tests for the text helpers: _fmt_size, _fmt_elapsed, escape_control_chars, and the message
 * of the error raised by throw_system_error. Each table pairs an input with its exact expected
 * output, so any change in rounding, units or escaping shows up as a mismatch. The failure message
 * names the case that mismatched.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/text_format.h"

using kaldren::_fmt_elapsed;
using kaldren::_fmt_size;

// Each unit is 1024 of the one before, and TB is the largest unit, so bigger sizes stay in TB. For
// example, 1024^6 bytes is 1024^2 TB, printed as 1048576.0 TB.
TEST(FmtSize, Table) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0.0 B"},
        {512, "512.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1280, "1.2 KB"},  // 1.25 is exact: the tie goes to the even digit
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},  // rounding happens after the unit was chosen
        {1048576, "1.0 MB"},
        {1073741824.0, "1.0 GB"},
        {1099511627776.0, "1.0 TB"},
        {std::pow(1024.0, 5), "1024.0 TB"},
        {std::pow(1024.0, 6), "1048576.0 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(_fmt_size(c.bytes), c.text) << c.bytes;
}

// Seconds are truncated, not rounded: 59.99 gives 0:59. Hours appear only from 3600 on and do not
// wrap at a day: 90061 = 25·3600 + 60 + 1, giving 25:01:01.
TEST(FmtElapsed, Table) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},  {0.9, "0:00"},   {5, "0:05"},       {59.99, "0:59"},
        {60, "1:00"}, {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(_fmt_elapsed(c.seconds), c.text) << c.seconds;
}

TEST(EscapeControlChars, Table) {
    using kaldren::escape_control_chars;
    using kaldren::LineFeeds;
    const struct {
        std::string text, escaped, message;  // message: with LineFeeds::keep
    } cases[] = {
        {"report.pdf", "report.pdf", "report.pdf"},
        {"caf\u00e9 \u2014 \U0001d11e.txt", "caf\u00e9 \u2014 \U0001d11e.txt",
         "caf\u00e9 \u2014 \U0001d11e.txt"},
        {"back\\slash \\x1b", "back\\slash \\x1b", "back\\slash \\x1b"},
        {"a\nb", "a\\nb", "a\nb"},
        {"a\r\nb\tc", "a\\r\\nb\\tc", "a\\r\nb\\tc"},
        {"x\n[\u2713] Decrypted \u2192 fake", "x\\n[\u2713] Decrypted \u2192 fake",
         "x\n[\u2713] Decrypted \u2192 fake"},
        {"\x1b[2J\x1b]0;pwned\x07", "\\x1b[2J\\x1b]0;pwned\\x07", "\\x1b[2J\\x1b]0;pwned\\x07"},
        {std::string("nul\0\x01\x1f\x7f", 7), "nul\\x00\\x01\\x1f\\x7f", "nul\\x00\\x01\\x1f\\x7f"},
        {"c1\u0085\u009b\u009f\u00a0", "c1\\u0085\\u009b\\u009f\u00a0",
         "c1\\u0085\\u009b\\u009f\u00a0"},
        {"ls\u2028ps\u2029", "ls\\u2028ps\\u2029", "ls\\u2028ps\\u2029"},
        {"bad\xff\xfe", "bad\\xff\\xfe", "bad\\xff\\xfe"},
        {"cut\xe2\x82", "cut\\xe2\\x82", "cut\\xe2\\x82"},
        {"lone\x9b[31m", "lone\\x9b[31m", "lone\\x9b[31m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_control_chars(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(escape_control_chars(c.text, LineFeeds::keep), c.message) << c.escaped;
        // Escaping is idempotent: escaped text holds nothing left to escape.
        EXPECT_EQ(escape_control_chars(c.escaped), c.escaped);
    }
}

// The file name is quoted and escaped after the strerror text, so its line feed and escape
// sequence cannot start extra lines or drive the terminal.
TEST(EscapeControlChars, SystemErrorsNameFilesEscaped) {
    try {
        kaldren::throw_system_error(ENOENT, "/tmp/x\n[\u2713] fake\x1b[2J");
        FAIL() << "no error thrown";
    } catch (const kaldren::SystemError& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string(std::strerror(ENOENT)) + ": '/tmp/x\\n[\u2713] fake\\x1b[2J'");
    }
}
