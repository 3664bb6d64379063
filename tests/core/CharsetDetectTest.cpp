// Charset detection on spreadsheet exports, UTF-16 files and short Shift_JIS text; bytes in memory read as a file.
#include <gtest/gtest.h>

#include "support/DecodeWhole.h"
#include "support/TestUtil.h"
#include "core/intake/CharsetDetect.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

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

namespace {

// The decisions as first written, a byte or a unit at a time with the strict decoder: the
// reference the table-driven statistics must agree with.
// The valid multi-byte characters of `bytes`, and their stray bytes.
std::pair<std::size_t, std::size_t> ReferenceUtf8Counts(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t multi = 0, stray = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char c = NextUtf8(p, i, bytes.size());
        if (c.length == 0) {
            ++stray;
            ++i;
        } else {
            multi += c.length > 1;
            i += static_cast<std::size_t>(c.length);
        }
    }
    return {multi, stray};
}

bool ReferenceLooksLikeUtf8(std::string_view bytes) {
    const auto [multi, stray] = ReferenceUtf8Counts(bytes);
    return StartsWithUtf8Mark(bytes) || (multi > 0 && stray * kStrayBytesPer <= multi);
}

bool ReferenceLooksLikeUtf16Le(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return true;
    std::size_t units = 0, zeroHigh = 0, zeroLow = 0, plausible = 0;
    bool highPending = false;
    const std::size_t whole = bytes.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < whole; i += 2) {
        const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c == 0) {
            for (std::size_t k = i; k < whole; ++k) {
                if (bytes[k] != 0) return false;
            }
            break;
        }
        ++units;
        if (highPending) {
            highPending = false;
            if (c >= 0xDC00 && c <= 0xDFFF) {
                plausible += 2;
                continue;
            }
        }
        zeroHigh += (c >> 8) == 0;
        zeroLow += (c & 0xFF) == 0;
        if (c >= 0xD800 && c <= 0xDBFF) {
            highPending = true;
            continue;
        }
        const bool ok = c < 0x80 ? (c == 0x09 || c == 0x0A || c == 0x0D || c >= 0x20)
                                 : (c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x4FF) || (c >= 0x2000 && c <= 0x27FF) ||
                                       (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                                       (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
                                       (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xE000 && c <= 0xE757);
        plausible += ok;
    }
    if (units == 0 || zeroHigh == 0 || zeroHigh * 128 < units || zeroHigh <= zeroLow) return false;
    return plausible * 10 >= units * 9;
}

}  // namespace

// Texts mixed near both thresholds from the edge cases of each rule (the narrow second bytes of
// E0, ED, F0 and F4 and the bytes just past them; surrogates paired and alone; units at the ends
// of the plausible ranges; zero units), decided whole and in pieces of random sizes.
TEST(CharsetDetect, StatisticsAgreeWithTheRuleAUnitAtATime) {
    const std::vector<std::string> valid = {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                                            "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xE3\x81\x82"};
    const std::vector<std::string> stray = {"\xC0\x80", "\xC1", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
                                            "\xF4\x90\x80\x80", "\xF5", "\x80", "\xE3\x81", "\x95\x5C", "\xF0\x9F\x98", "\xF1\x80"};
    // Units that are text (the ends of its ranges, units with a zero low byte) and units that
    // are not (just past those ends, controls, surrogates alone).
    const std::vector<char16_t> text = {u'a', u'\n', 0x20, 0x7E, 0x7F, 0xA0, 0x24F, 0x370, 0x3000, 0x30FF, 0x4E00,
                                        0x9FFF, 0xE000, 0xE757, 0xFF00, 0xFFEF, 0x0100, 0x4100};
    const std::vector<char16_t> noise = {0x1F, 0x9F, 0x250, 0x3100, 0xE758, 0xFFF0, 0xDC00, 0xDFFF, 0xD800};
    std::map<Charset, int> seen;
    std::mt19937 random(2026);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int sample = 0; sample < 3000; ++sample) {
        std::string bytes;
        if (sample % 2 == 0) {
            const std::size_t strays = 1 + pick(3);
            const std::size_t valids = strays * kStrayBytesPer - 8 + pick(16);
            std::vector<std::string> items;
            for (std::size_t k = 0; k < strays + valids; ++k) {
                items.push_back(k < strays ? stray[pick(stray.size())] : valid[pick(valid.size())]);
                if (pick(4) == 0) items.push_back("a,");
            }
            std::shuffle(items.begin(), items.end(), random);
            for (const auto& item : items) bytes += item;
            // Valid characters added to stand one below, at or one above the threshold, so
            // that a single byte counted otherwise changes the decision.
            const auto [multi, strayBytes] = ReferenceUtf8Counts(bytes);
            const long wanted = static_cast<long>(strayBytes * kStrayBytesPer) - static_cast<long>(multi) + static_cast<long>(pick(3)) - 1;
            if (wanted > 0) bytes += "a,";
            for (long k = 0; k < wanted; ++k) bytes += valid[pick(valid.size())];
        } else {
            const std::size_t count = 20 + pick(400);
            const std::size_t noisePercent = pick(20);
            for (std::size_t k = 0; k < count; ++k) {
                char16_t c = pick(100) < noisePercent ? noise[pick(noise.size())] : text[pick(text.size())];
                if (pick(8) == 0) {  // a pair
                    bytes += "\x3D\xD8";
                    c = 0xDE00;
                }
                if (pick(300) == 0) c = 0;
                bytes += static_cast<char>(c & 0xFF);
                bytes += static_cast<char>(c >> 8);
            }
            if (pick(5) == 0) bytes += 'x';
        }
        const Charset expected = ReferenceLooksLikeUtf16Le(bytes) ? Charset::Unicode
                                 : ReferenceLooksLikeUtf8(bytes.substr(0, bytes.find('\0'))) ? Charset::Utf8
                                                                                             : Charset::Ansi;
        ++seen[expected];
        ASSERT_EQ(DetectCharset(bytes), expected) << "sample " << sample;
        ASSERT_EQ(LooksLikeUtf16Le(bytes), ReferenceLooksLikeUtf16Le(bytes)) << "sample " << sample;
        // The same decision from pieces of random sizes, odd ones among them: with the size
        // unknown, and with it known (whenever the decision says the rest cannot change it, it
        // is Ansi, for Detect and for Auto alike), and with the UTF-16 statistic put off (taken
        // again from the start when a zero byte is met).
        CharsetDecision decision(Charset::Detect);
        CharsetDecision sized(Charset::Detect, bytes.size());
        CharsetDecision sizedAuto(Charset::Auto, bytes.size());
        CharsetDecision deferred(Charset::Detect, bytes.size(), true);
        const bool unicode = ReferenceLooksLikeUtf16Le(bytes);
        bool foregone = false;
        for (std::size_t at = 0; at < bytes.size() && !decision.Settled() && !decision.TextEnded();) {
            const std::size_t size = std::min(bytes.size() - at, 1 + pick(37));
            const std::string_view piece = std::string_view(bytes).substr(at, size);
            const bool last = at + size == bytes.size();
            decision.Add(piece, last);
            if (!foregone) sized.Add(piece, last);
            sizedAuto.Add(piece, last);
            deferred.Add(piece, last);
            at += size;
            if (sized.Foregone()) {
                foregone = true;
                ASSERT_EQ(expected, Charset::Ansi) << "sample " << sample << " at " << at;
            }
            if (sizedAuto.Foregone()) {
                ASSERT_FALSE(unicode) << "sample " << sample << " at " << at;
            }
        }
        bool restZero = true;
        if (decision.TextEnded()) {
            for (std::size_t k = decision.TextEnd() + 2; k < (bytes.size() & ~std::size_t{1}); ++k) restZero = restZero && bytes[k] == 0;
        }
        ASSERT_EQ(decision.Decide(restZero), expected) << "sample " << sample << " in pieces";
        ASSERT_EQ(sized.Decide(restZero), expected) << "sample " << sample << " in pieces, sized";
        ASSERT_EQ(deferred.NeedsSecondLook(), bytes.find('\0') != std::string::npos && !decision.Settled()) << "sample " << sample;
        if (!deferred.NeedsSecondLook()) {
            ASSERT_EQ(deferred.Decide(true), expected) << "sample " << sample << " deferred";
        }
    }
    // The samples fall on both sides of each threshold.
    for (Charset c : {Charset::Unicode, Charset::Utf8, Charset::Ansi}) EXPECT_GT(seen[c], 100) << CharsetName(c);
}

// Shift_JIS text is known for what it is long before its end, so deciding it reads a small part
// of a large file; UTF-8 and UTF-16 text are read to the end.
TEST(CharsetDetect, ShiftJisIsForegoneEarly) {
    std::string sjis, utf8;
    for (int line = 0; line < 2000; ++line) {
        sjis += "\x93\x8C\x8B\x9E,\x83\x8A\x83\x93\x83\x53,120,\x94\xB5\x8D\x6C\r\n";  // 東京,リンゴ,120,備考
        utf8 += "\xE6\x9D\xB1\xE4\xBA\xAC,\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xB4,120\r\n";
    }
    std::string utf16Text;
    for (int k = 0; k < 4000; ++k) utf16Text += std::string_view("a\0,\0b\0\n\0", 8);
    struct Case {
        std::string_view bytes;
        Charset mode;
        bool foregoneEarly;
    };
    for (const Case& c : {Case{sjis, Charset::Detect, true}, Case{sjis, Charset::Auto, true},
                          Case{utf8, Charset::Detect, false}, Case{utf16Text, Charset::Detect, false}}) {
        CharsetDecision decision(c.mode, c.bytes.size());
        std::size_t at = 0;
        while (at < c.bytes.size() && !decision.Foregone()) {
            const std::size_t size = std::min<std::size_t>(4096, c.bytes.size() - at);
            decision.Add(c.bytes.substr(at, size), at + size == c.bytes.size());
            at += size;
        }
        EXPECT_EQ(at < c.bytes.size() / 2, c.foregoneEarly) << CharsetName(c.mode) << " read " << at << " of " << c.bytes.size();
    }
}
