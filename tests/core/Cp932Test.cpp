// The code page 932 codec: exact round trips at the editor's edge, the lossy encoders and the UTF-8 one with references.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/ConverterRun.h"
#include "support/ExpectedPage.h"
#include "support/TestUtil.h"
#include "core/intake/SourceDecoder.h"
#include "core/page/HtmlWriter.h"
#include "core/text/Cp932.h"
#include "core/text/Cp932Tables.h"

#include <random>

using namespace korvane;
using namespace korvane::test;

TEST(Cp932, JapaneseDecodesToItsCharacters) {
    EXPECT_EQ(DecodeForEditor(Sjis("表ソ,ｱ①")), u"表ソ,ｱ①");
    EXPECT_EQ(EncodeFromEditor(u"表ソ,ｱ①"), Sjis("表ソ,ｱ①"));
}

TEST(Cp932, EveryByteStringSurvivesTheRoundTrip) {
    std::vector<std::string> samples = {
        std::string("\x80\xA0\xFD\xFE\xFF", 5),  // bytes that are no character
        "\xED\x40\xFA\x5C",                      // the same kanji under its NEC and IBM codes
        "\x87\x90\x81\xE0",                      // a NEC duplicate of a JIS symbol
        "\x81\x0A\x81",                          // a lead byte before a line feed and at the end
        "\xF0\x40",                              // user-defined area
    };
    std::string all;
    for (int b = 0x80; b < 0x100; ++b)
        for (int c = 0x00; c < 0x100; c += 7) all += {static_cast<char>(b), static_cast<char>(c ? c : 1)};
    samples.push_back(all);
    for (const auto& s : samples) EXPECT_EQ(EncodeFromEditor(DecodeForEditor(s)), s);
    // The code the encoder writes is the character; the other one carries its block's mark.
    EXPECT_EQ(DecodeForEditor("\xFA\x5C"), u"\u7E8A");
    EXPECT_EQ(DecodeForEditor("\xED\x40"), u"\u7E8A\uFE0C");
}

// A character followed by a block's mark is written as its code in that block, where it has one.
TEST(Cp932, MarksNameTheSecondCodes) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"\u2235", "\x81\xE6"},             // the encoder's own code
        {u"\u2235\uFE0B", "\x87\x9A"},       // NEC row 13
        {u"\u2235\uFE0D", "\xFA\x5B"},       // IBM extension
        {u"\uFFE2\uFE0C", "\xEE\xF9"},       // NEC-selected IBM extension
        {u"\u9AD9\uFE0C\u6A4B", "\xEE\xE0\x8B\xB4"},
        {u"\u2235\uFE0C", "\x81\xE6"},       // no code in that block: the mark is dropped
        {u"\u7E8A\uFE0D", "\xFA\x5C"},       // the block of the encoder's own code
        {u"a\uFE0C\uFE0C\uFE0B", "a"},        // marks left behind by editing
        {u"\uF7ED\uFE0C@", "\xED@"},          // an escape takes no mark
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(EncodeFromEditor(text), bytes) << ::testing::PrintToString(bytes);
    // From the clipboard a mark of its own is text the code page lacks.
    EXPECT_EQ(EncodeUtf16Lossy(u"\u7E8A\uFE0C|a\uFE0C"), "\xED\x40|a?");
}

TEST(Cp932, LossyEncodersPutOneQuestionMarkPerCharacter) {
    EXPECT_EQ(EncodeUtf16Lossy(u"a\u00E9\U0001F600\xDC00\uF7A0b"), "a????b");
    EXPECT_EQ(EncodeFromEditor(u"\uF7A0"), "\xA0");
    EXPECT_EQ(EncodeUtf8Lossy("x\xC0\xAFy\xE2\x82\xACz"), "x??y?z");
}

TEST(Cp932, Utf8WithReferencesLosesNoCharacter) {
    struct {
        const char* name;
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"code_page_text", "名前,ｶﾅ,髙,①\n", Sjis("名前,ｶﾅ,髙,①\n")},
        {"outside_the_bmp", "a𠮷b😀", "a&#x20BB7;b&#x1F600;"},
        {"bmp_lacking", "€é", "&#x20AC;&#xE9;"},
        {"escape_range_is_text", "\uF7A0\uF780", "&#xF7A0;&#xF780;"},
        {"mark_inside_text", "x\uFEFF", "x&#xFEFF;"},
        {"invalid_bytes", "\xFF\xC0\xAF\x80", "????"},
        {"surrogate_and_beyond", "\xED\xA0\x80|\xF4\x90\x80\x80", "???|????"},
        {"truncated_sequence", "a\xE3\x81", "a??"},
        {"reference_syntax_in_text", "&#x41;", "&#x41;"},
        {"long_ascii_runs", "abcdefghijklmnopq表rstuvwxyz0123456789\xFF" + std::string(19, 'z'),
         "abcdefghijklmnopq" + Sjis("表") + "rstuvwxyz0123456789?" + std::string(19, 'z')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeUtf8WithReferences(c.utf8), c.expected) << c.name;
        EXPECT_EQ(Utf8ToCp932Length(c.utf8), c.expected.size()) << c.name;
    }
}

// Escaping and encoding in one step gives what escaping (as --escape does) and then encoding
// gives: the markup bytes as references, the references the code page needs left as they are.
TEST(Cp932, EncodingAsTextEqualsEscapingThenEncoding) {
    const std::vector<std::string> parts = {"a", "&", "<", ">", "\"", "'", "表", "😀", "€", "¥", "&#x41;", "\xFF",
                                            "\xE3\x81", ",", "\r\n", std::string(9, 'z')};
    std::mt19937 random(1208);
    for (int sample = 0; sample < 2000; ++sample) {
        std::string text;
        for (std::size_t k = 0, count = random() % 40; k < count; ++k) text += parts[random() % parts.size()];
        std::string escaped, oneStep;
        korvane::AppendAsText(escaped, text);
        AppendUtf8WithReferences(text, oneStep, true);
        ASSERT_EQ(oneStep, EncodeUtf8WithReferences(escaped)) << "sample " << sample;
    }
}

// The UTF-8 copy of UTF-8 text keeps every valid character and puts one "?" for each byte that
// starts no valid sequence, wherever it stands among runs of ASCII.
TEST(Cp932, CleanUtf8MarksEachBadByte) {
    const struct {
        std::string bytes;
        std::string clean;
    } cases[] = {
        {"表a\xFF" "b", "表a?b"},
        {"\xE3\x81" "a\xC0\xAF", "??a??"},
        {"\xEF\xBB\xBF" "x", "x"},  // the mark is dropped
        {"😀\xF0\x9F\x98", "😀???"},
        // Among runs of kana: a surrogate's form and an overlong one are no characters.
        {"かな\xED\xA0\x80かな\xE0\x80\xAFか", "かな???かな???か"},
    };
    for (const auto& c : cases) {
        for (std::size_t before = 0; before <= 17; before += 1) {
            const std::string pad(before, 'a'), tail(19 - before, 'z');
            const bool mark = c.bytes.starts_with("\xEF\xBB\xBF");
            const std::string bytes = mark ? c.bytes + pad + "\xFE" + tail : pad + c.bytes + tail;
            const std::string clean = mark ? c.clean + pad + "?" + tail : pad + c.clean + tail;
            EXPECT_EQ(CleanUtf8(bytes), clean) << before;
            EXPECT_EQ(Utf8ToCp932Length(bytes), EncodeUtf8WithReferences(bytes).size()) << before;
        }
    }
}

namespace {

std::string Utf8Of(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

}  // namespace

// Every character of UTF-8 text comes back from the page as itself: written as code page bytes
// only when they read back as that character, and as a reference otherwise. Glibc's CP932 writes
// nine characters as look-alikes that read back as other characters.
TEST(Cp932, Utf8CharactersReadBackAsThemselves) {
    int references = 0, failures = 0;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string bytes = EncodeUtf8WithReferences(Utf8Of(cp));
        if (Utf8ToCp932Length(Utf8Of(cp)) != bytes.size() && ++failures <= 10)
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << " is counted otherwise than it is written";
        char32_t back = 0;
        if (bytes.size() > 4 && bytes.starts_with("&#x") && bytes.back() == ';') {
            back = static_cast<char32_t>(std::stoul(bytes.substr(3, bytes.size() - 4), nullptr, 16));
            ++references;
        } else {
            const std::u16string decoded = DecodeForEditor(bytes);
            if (decoded.size() == 1) back = decoded[0];
        }
        if (back != cp && ++failures <= 10) ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << " reads back as U+" << static_cast<unsigned>(back);
    }
    EXPECT_EQ(failures, 0);
    // The code page's own characters, user-defined ones included, are written as themselves.
    const int codePage = 0x10FFFF - 0x800 - references;
    EXPECT_GT(codePage, 9000);
    EXPECT_LT(codePage, 10000);

    const std::pair<const char*, const char*> oneWay[] = {
        {"¥", "&#xA5;"},    {"‾", "&#x203E;"},  {"—", "&#x2014;"}, {"¢", "&#xA2;"},  {"£", "&#xA3;"},
        {"¬", "&#xAC;"},    {"−", "&#x2212;"},  {"‖", "&#x2016;"}, {"〜", "&#x301C;"},
        // Their look-alikes are the code page's own characters.
        {"\\~―￠￡￢－∥～", "\\~\x81\x5C\x81\x91\x81\x92\x81\xCA\x81\x7C\x81\x61\x81\x60"},
    };
    for (const auto& [utf8, expected] : oneWay) EXPECT_EQ(EncodeUtf8WithReferences(utf8), expected) << utf8;
}

namespace {

// The folder of glibc's converter modules, or "" when none of the usual places has one.
std::string ConverterModuleFolder() {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/gconv", "/usr/lib/aarch64-linux-gnu/gconv", "/usr/lib64/gconv",
                            "/usr/lib/gconv"}) {
        struct stat st {};
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    }
    return {};
}

// In the child: hides the converter modules under an empty file system in a mount namespace of
// its own (as root, or in a user namespace), as in a container stripped of them. True only
// when iconv then really cannot open CP932.
bool HideConverterModules(const std::string& folder) {
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::mount("none", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    ::unsetenv("GCONV_PATH");
    iconv_t cd = ::iconv_open("UTF-16LE", "CP932");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        ::iconv_close(cd);
        return false;
    }
    return true;
}

}  // namespace

// The tables are part of the program: Japanese text converts where no converter module can be
// opened, in a stripped container or with no file descriptors to spare.
TEST(Cp932, ConvertsWithoutTheSystemsConverterModules) {
    TempDir dir;
    const std::string u = dir.File("u.csv", std::string("\xFF\xFE\x42\x30\x44\x30\x0D\x00\x0A\x00", 10));
    const std::string expected = ExpectedPage(J("あい\n"));

    const std::string folder = ConverterModuleFolder();
    if (folder.empty()) GTEST_SKIP() << "no converter module folder on this system";
    ConverterOptions hidden;
    hidden.inChild = [&] { return HideConverterModules(folder); };
    ConverterRun r = RunConverter({"--charset", "unicode", u}, hidden);
    if (r.status == kChildSetupFailed) GTEST_SKIP() << "cannot hide " << folder << " here";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    // Messages come from the same tables.
    r = RunConverter({dir / "missing.csv"}, hidden);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvane-convert: " + (dir / "missing.csv") + ": 指定されたファイルまたはディレクトリがない\n");

    // A batch with almost no file descriptors: an input either gets its page, whole and right,
    // or is named with a message; never a page of question marks.
    std::vector<std::string> args = {"--charset", "unicode", "-j", "4", "-d", dir.Path()};
    for (int i = 1; i <= 6; ++i) args.push_back(dir.File("u" + std::to_string(i) + ".csv", ReadFile(u)));
    ConverterOptions fewFiles;
    fewFiles.inChild = [] {
        struct rlimit limit {7, 7};
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    };
    for (int round = 0; round < 5; ++round) {
        for (int i = 1; i <= 6; ++i) ::unlink((dir / ("u" + std::to_string(i) + ".html")).c_str());
        r = RunConverter(args, fewFiles);
        for (int i = 1; i <= 6; ++i) {
            const std::string page = dir / ("u" + std::to_string(i) + ".html");
            if (::access(page.c_str(), F_OK) == 0) EXPECT_EQ(ReadFile(page), expected) << page;
            else EXPECT_NE(r.err.find("u" + std::to_string(i) + ".csv"), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.status == 0, r.err.empty()) << r.err;
    }
}

namespace {

// Code page text to UTF-8 a byte at a time, as the converter's UTF-8 copy was first written: the
// reference for the copy that is now made eight ASCII bytes at a time.
std::string ReferenceCp932ToUtf8(std::string_view bytes, bool dropTabs) {
    auto dropped = [dropTabs](unsigned char b) { return b == '\r' || (dropTabs && b == '\t'); };
    auto lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (dropped(b)) continue;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        char16_t cp = 0;
        if (lead(b)) {
            std::size_t t = i + 1;
            while (t < n && dropped(p[t])) ++t;
            if (t < n && p[t] >= 0x40 && p[t] != 0x7F && p[t] <= 0xFC) {
                cp = cp932::kDouble[b << 8 | p[t]];
                if (cp != 0 || p[t] >= 0x80) i = t;
            }
        } else {
            cp = cp932::kSingle[b];
        }
        out += Utf8Of(cp != 0 ? cp : char32_t{0xFFFD});
    }
    return out;
}

}  // namespace

// Every lead byte before every trail byte; ASCII runs of every length around the eight-byte step,
// characters of one and two bytes, lead bytes before every kind of trail (ASCII, none, a CR or
// TAB between), and bytes of no character.
TEST(Cp932, Utf8CopyAgreesWithTheByteAtATimeRule) {
    const std::vector<std::string> parts = {"\x95\x5C", "\x88\x9F", "\xB1", "\x81\x40", "\x87\x40", "\xFA\x5C",
                                            "\x81", "\x81\x7F", "\x81,", "\x81\n", "\x82\x20", "\x85\x40", "\xEF\xFC",
                                            "\x80", "\xA0", "\xFD", "\xFF", "\r", "\t", "\x95\r\x5C", "\x95\t\x5C"};
    // Every pair of bytes from a byte above ASCII, between ASCII letters.
    for (bool dropTabs : {false, true}) {
        std::string pairs;
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
            for (unsigned trail = 0; trail <= 0xFF; ++trail) {
                if (trail == 0) continue;  // a zero byte ends the text
                pairs += 'a';
                pairs += static_cast<char>(lead);
                pairs += static_cast<char>(trail);
            }
        }
        ASSERT_EQ(Cp932ToUtf8(pairs, dropTabs), ReferenceCp932ToUtf8(pairs, dropTabs)) << (dropTabs ? "tabs dropped" : "");
    }
    std::mt19937 random(932);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int sample = 0; sample < 4000; ++sample) {
        std::string bytes;
        for (std::size_t k = 0, count = pick(8); k < count; ++k) {
            bytes += std::string(pick(20), static_cast<char>('a' + pick(26)));
            bytes += parts[pick(parts.size())];
        }
        bytes += std::string(pick(18), 'z');
        for (bool dropTabs : {false, true}) {
            const std::string expected = ReferenceCp932ToUtf8(bytes, dropTabs);
            ASSERT_EQ(Cp932ToUtf8(bytes, dropTabs), expected) << "sample " << sample << (dropTabs ? ", tabs dropped" : "");
            // The copy a text read in pieces of random sizes is made into.
            Utf8CopyMaker maker;
            maker.Begin(dropTabs);
            std::string copy;
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t size = std::min(bytes.size() - at, 1 + pick(24));
                copy += maker.Add(std::string_view(bytes).substr(at, size));
                at += size;
            }
            copy += maker.Add({});
            ASSERT_EQ(copy, expected) << "sample " << sample << " in pieces" << (dropTabs ? ", tabs dropped" : "");
        }
    }
}

// The code page text of UTF-16 input is counted from its UTF-8 copy as the encoder writes it:
// every unit of the BMP alone and before each mark (a pair that has a code of its own is one
// character), characters outside the BMP, unpaired surrogates, and random texts of them all.
TEST(Cp932, Utf16TextIsCountedFromItsCopyAsItIsWritten) {
    auto counted = [](const std::u16string& units) {
        std::string bytes;
        for (char16_t c : units) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return Utf16CopyToCp932Length(Utf16LeToUtf8(bytes, false));
    };
    int failures = 0;
    int pairs = 0;
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        for (char16_t mark : {u'\0', kNecRowMark, kNecSelectedMark, kIbmMark}) {
            std::u16string units(1, static_cast<char16_t>(c));
            if (mark != 0) units += mark;
            const std::size_t written = EncodeUtf16Lossy(units).size();
            if (mark != 0 && written < EncodeUtf16Lossy(units.substr(0, 1)).size() + EncodeUtf16Lossy(units.substr(1)).size())
                ++pairs;
            if (counted(units) != written && ++failures <= 10)
                ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << " before U+" << static_cast<unsigned>(mark)
                              << " is counted otherwise than it is written";
        }
    }
    EXPECT_GT(pairs, 100);  // the pairs with a code of their own are among them
    const std::u16string pool[] = {u"a", u",", u"\"", u"表", u"ｱ", u"¥", u"\U0001F600", u"\xD800", u"\xDC00",
                                   std::u16string(1, kNecRowMark), std::u16string(1, kIbmMark), u"∵", u"ⅰ", u"\xFFFD"};
    std::mt19937 rng(7);
    for (int sample = 0; sample < 3000; ++sample) {
        std::u16string units;
        for (int k = static_cast<int>(rng() % 14); k > 0; --k) units += pool[rng() % std::size(pool)];
        if (counted(units) != EncodeUtf16Lossy(units).size() && ++failures <= 10)
            ADD_FAILURE() << "random text " << sample << " is counted otherwise than it is written";
    }
}
