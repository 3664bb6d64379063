// Charset detection on spreadsheet exports, UTF-16 files and short Shift_JIS text; bytes in memory read as a file.
#include <gtest/gtest.h>

#include "support/DecodeWhole.h"
#include "support/TestUtil.h"
#include "core/intake/CharsetDetect.h"

using namespace korvane;
using korvane::test::Fixture;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::ReadAs;
using korvane::test::TempDir;

namespace {


std::string Repeat(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

struct DetectCase {
    const char* name;
    std::string bytes;
    Charset expected;
};

}  // namespace

TEST(CharsetDetect, EachKindOfFile) {
    const DetectCase cases[] = {
        {"sheet_utf8_with_mark", ReadFile(Fixture("sheet_utf8_bom.csv")), Charset::Utf8},
        {"sheet_utf8_without_mark", ReadFile(Fixture("sheet_utf8.csv")), Charset::Utf8},
        {"sheet_shift_jis", ReadFile(Fixture("sheet_sjis.csv")), Charset::Ansi},
        {"utf16_with_mark", ReadFile(Fixture("utf16le_bom_japanese.csv")), Charset::Unicode},
        {"utf16_without_mark", ReadFile(Fixture("utf16le_japanese.csv")), Charset::Unicode},
        {"utf16_ascii", ReadFile(Fixture("utf16le_ascii.csv")), Charset::Unicode},
        {"shift_jis", ReadFile(Fixture("sjis_japanese.csv")), Charset::Ansi},
        {"ascii", ReadFile(Fixture("ascii.csv")), Charset::Ansi},
        {"empty", "", Charset::Ansi},
        // Short Shift_JIS files of a few words.
        {"sjis_hiragana", J("りんご\r\n"), Charset::Ansi},
        {"sjis_kanji", J("東京都,大阪府\r\n"), Charset::Ansi},
        {"sjis_one_word_no_line_end", J("株式会社"), Charset::Ansi},
        {"sjis_halfwidth_kana", J("ﾃｽﾄ,ﾃﾞｰﾀ\r\n"), Charset::Ansi},
        {"sjis_second_level_kanji", J("珈琲,饂飩,隕石\r\n"), Charset::Ansi},
        {"sjis_mixed_short", J("品名：ﾉｰﾄ 100円\n"), Charset::Ansi},
        // The marks decide alone; without one, the whole text must be valid UTF-8.
        {"utf8_mark_ascii_only", "\xEF\xBB\xBF" "a,b\n", Charset::Utf8},
        {"utf8_mark_then_invalid", "\xEF\xBB\xBF\xFF\n", Charset::Utf8},
        {"utf16_mark_without_zeros", "\xFF\xFE\x41\x30", Charset::Unicode},
        {"utf8_cut_in_a_character", std::string("名前").substr(0, 5), Charset::Ansi},
        {"utf8_overlong", "a\xC0\xAF\n", Charset::Ansi},
        // Stray bytes in UTF-8: one for every sixteen characters is still UTF-8, each read as "?".
        {"utf8_one_stray_byte_in_many", Repeat("名前,値\n", 6) + "\xFF\n", Charset::Utf8},
        {"utf8_stray_bytes_too_many", Repeat("名前,値\n", 5) + "\xFF\n", Charset::Ansi},
        // A character cut after its second byte leaves two stray bytes.
        {"utf8_cut_character_in_many", Repeat("名前,値\n", 11) + std::string("値").substr(0, 2) + "\n", Charset::Utf8},
        // One zero byte in over 128 code units fails the UTF-16 statistic; the text before it decides.
        {"utf8_before_a_zero_byte", Repeat("名前,値\n", 30) + std::string("\0\xFF", 2), Charset::Utf8},
    };
    TempDir d;
    for (const auto& c : cases) {
        EXPECT_EQ(DetectCharset(c.bytes), c.expected) << c.name;
        // A file read with Detect is read as in the charset detected.
        std::string path = d.File(c.name, c.bytes);
        EXPECT_EQ(ReadAs(path, Charset::Detect), ReadAs(path, c.expected)) << c.name;
    }
}

TEST(CharsetDetect, BigEndianUtf16WithItsMarkReadsAsLittleEndian) {
    std::string little = ReadFile(Fixture("utf16le_bom_japanese.csv"));
    std::string big = little;
    SwapUtf16Bytes(big.data(), big.size());
    ASSERT_TRUE(big.starts_with("\xFE\xFF"));
    TempDir d;
    const std::string expected = ReadAs(Fixture("utf16le_bom_japanese.csv"), Charset::Unicode);
    ASSERT_NE(expected, ReadAs(Fixture("utf16le_bom_japanese.csv"), Charset::Ansi));
    EXPECT_EQ(ReadAs(d.File("big", big), Charset::Detect), expected);
    EXPECT_EQ(DecodeWhole(big, Charset::Detect).View(), expected);
    // Only Detect looks for the big endian mark: AUTO keeps the window's rule.
    EXPECT_NE(ReadAs(d.File("big", big), Charset::Auto), expected);
}

TEST(CharsetDetect, SpreadsheetExportsReadAlike) {
    // With or without the mark, the UTF-8 export reads as the Shift_JIS one, except for the
    // characters Shift_JIS lacks, which become references.
    std::string sjis = ReadAs(Fixture("sheet_sjis.csv"), Charset::Detect);
    std::string expected = sjis;
    expected.replace(expected.find(J("吉")), 2, "&#x20BB7;");
    expected.replace(expected.find(",\r\n", expected.find("12,000")), 1, ",&#x1F600;");
    EXPECT_EQ(ReadAs(Fixture("sheet_utf8_bom.csv"), Charset::Detect), expected);
    EXPECT_EQ(ReadAs(Fixture("sheet_utf8.csv"), Charset::Detect), expected);
    EXPECT_EQ(ReadAs(Fixture("sheet_utf8.csv"), Charset::Utf8), expected);
}

TEST(CharsetDetect, BytesInMemoryReadAsAFile) {
    const std::string samples[] = {
        "",
        "a,b",
        std::string("a\0b\n", 4),
        J("表,ソ\r\n"),
        ReadFile(Fixture("utf16le_bom_japanese.csv")),
        ReadFile(Fixture("utf16le_japanese.csv")) + "x",  // odd length
        ReadFile(Fixture("sheet_utf8_bom.csv")),
        "\xEF\xBB\xBF" "x\xFF😀",
    };
    TempDir d;
    int n = 0;
    for (const auto& bytes : samples) {
        std::string path = d.File(std::to_string(n++), bytes);
        for (Charset mode : {Charset::Ansi, Charset::Unicode, Charset::Auto, Charset::Utf8, Charset::Detect}) {
            EXPECT_EQ(DecodeWhole(bytes, mode).View(), ReadAs(path, mode))
                << "sample " << n - 1 << ", " << CharsetName(mode);
        }
    }
}
