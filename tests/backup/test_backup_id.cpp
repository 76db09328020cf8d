/*
 * Tests the rules that turn a backup's display name into a folder id. Sanitizing keeps Unicode
 * letters and numerals, replaces each other character, invalid bytes included, by one underscore,
 * and keeps at most 32 characters. The id is a local-time stamp, an underscore and the sanitized
 * name. Variants for taken ids add a -N suffix without going past 48 characters. is_safe_backup_id
 * accepts only a single plain path component.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "backup/backup_id.h"

using namespace kaldren;

namespace {

struct SanitizeCase {
    std::string name;
    std::string expected;
};

// Builds the 15-character YYYYMMDD_HHMMSS stamp from local time, so ids can be checked for the
// test machine's time zone.
std::string local_stamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace

TEST(BackupId, SanitizingKeepsUnicodeLettersAndNumeralsAndReplacesTheRest) {
    const std::vector<SanitizeCase> cases = {
        {"My Backup!", "My_Backup_"},
        {"tax-2024_final", "tax-2024_final"},
        {"café", "café"},
        {"Ωmega Ελλάδα", "Ωmega_Ελλάδα"},
        {"日本語のファイル", "日本語のファイル"},
        {"x²", "x²"},                  // superscript two: other numeral (No)
        {"Ⅻ chapters", "Ⅻ_chapters"},  // Roman numeral twelve: letter numeral (Nl)
        {"٣٤", "٣٤"},                  // Arabic-Indic digits (Nd)
        {"½", "½"},                    // vulgar fraction (No)
        {"a.b/c\\d", "a_b_c_d"},
        {"📁 files", "__files"},  // one emoji is one character, one "_"
        {"e\u0301", "e_"},       // a combining accent is a mark, not a letter
        {"!!!...", "______"},
        {"", ""},
        {std::string("ok\xff!"), "ok__"},  // a stray byte counts as one character
    };
    for (const SanitizeCase& c : cases)
        EXPECT_EQ(sanitize_backup_name(c.name), c.expected) << c.name;
}

TEST(BackupId, KeepsTheFirst32CharactersNotBytes) {
    // 40 ASCII letters are cut to 32.
    EXPECT_EQ(sanitize_backup_name(std::string(40, 'a')), std::string(32, 'a'));
    std::string greek;
    for (int i = 0; i < 40; ++i) greek += "λ";
    std::string expected;
    for (int i = 0; i < 32; ++i) expected += "λ";
    EXPECT_EQ(sanitize_backup_name(greek), expected);
    // 32 lambdas take 64 bytes but count as 32 characters.
    EXPECT_EQ(utf8_char_count(sanitize_backup_name(greek)), 32u);
}

TEST(BackupId, IdIsLocalTimeUnderscoreAndTheSanitizedName) {
    const std::time_t t = 1'700'000'000;
    // The space and the "!" both become underscores.
    EXPECT_EQ(backup_id_at(t, "Photos 2023!"), local_stamp(t) + "_Photos_2023_");
    const std::string long_id = backup_id_at(t, std::string(50, '#'));
    // 50 '#' become 32 underscores: 15 + 1 + 32 = 48, the maximum id length.
    EXPECT_EQ(long_id, local_stamp(t) + "_" + std::string(32, '_'));
    EXPECT_EQ(long_id.size(), BACKUP_ID_MAX_CHARS);
}

TEST(BackupId, VariantsForTakenIdsStayWithin48Characters) {
    const std::time_t t = 1'700'000'000;
    const std::string short_base = backup_id_at(t, "notes");
    // Variant 1 is the base id itself.
    EXPECT_EQ(backup_id_variant(short_base, 1), short_base);
    EXPECT_EQ(backup_id_variant(short_base, 2), short_base + "-2");

    std::string name;
    for (int i = 0; i < 32; ++i) name += "ж";
    const std::string full_base = backup_id_at(t, name);
    // 32 two-byte characters after the stamp and underscore make 48 characters.
    ASSERT_EQ(utf8_char_count(full_base), 48u);
    const std::string v2 = backup_id_variant(full_base, 2);
    const std::string v12 = backup_id_variant(full_base, 12);
    // The suffix replaces the name's tail: -2 takes the place of two ж and -12 of three, so both
    // stay at 48.
    EXPECT_EQ(utf8_char_count(v2), 48u);
    EXPECT_EQ(utf8_char_count(v12), 48u);
    EXPECT_TRUE(v2.ends_with("ж-2")) << v2;
    EXPECT_TRUE(v12.ends_with("ж-12")) << v12;
    EXPECT_TRUE(v12.starts_with(local_stamp(t) + "_"));
}

TEST(BackupId, OnlyPlainFolderNamesAreSafe) {
    for (const char* ok : {"20240101_120000_report", "x", "a.b", ".hidden"})
        EXPECT_TRUE(is_safe_backup_id(ok)) << ok;
    // "a..b" is refused even though it has no separator, along with empty, dot names, either slash
    // and an embedded NUL.
    for (const std::string& bad :
         {std::string(""), std::string("."), std::string(".."), std::string("../x"),
          std::string("a/b"), std::string("/etc"), std::string("a..b"), std::string("a\\b"),
          std::string("a\0b", 3)})
        EXPECT_FALSE(is_safe_backup_id(bad)) << bad;
}
