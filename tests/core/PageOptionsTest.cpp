// korvane-convert's page options: a UTF-8 page that carries every character as itself, and cells
// written as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConverterRun.h"
#include "support/ExpectedPage.h"
#include "support/TestUtil.h"

using namespace korvane;
using namespace korvane::test;

namespace {

std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Cell(const std::string& text) { return "<td align=\"left\">" + text + "</td>"; }

}  // namespace

TEST(PageOptions, EscapeWritesCellsAsText) {
    TempDir d;
    const std::string markup = d.File("m.txt", "<b>x</b>\ta&amp;b\t\"q\"\t1,200\n");
    const std::string escaped = "&lt;b&gt;x&lt;/b&gt;\ta&amp;amp;b\t&quot;q&quot;\t1,200\n";
    ConverterRun r = RunConverter({"--format", "tab", "--escape", markup});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ExpectedPage(escaped, InputFormat::Tab));
    // Without it the cells are markup, as the window writes them.
    EXPECT_EQ(RunConverter({"--format", "tab", markup}).out, ExpectedPage(ReadFile(markup), InputFormat::Tab));
    r = RunConverter({"--format", "tab", "--escape", "--page-charset", "utf8", markup});
    EXPECT_EQ(r.out, ExpectedUtf8Page(ReadFile(markup), InputFormat::Tab, true));

    // A line break inside quotes is the page's line end in a cell written as text, of ASCII or
    // with a character Shift_JIS lacks, on either page.
    const std::string quoted = d.File("q.csv", "\"<a\nb>\",\"😀\n&\",\"x\ny\",\"a&b\"\n");
    for (const std::string page : {"sjis", "utf8"}) {
        r = RunConverter({"--charset", "utf8", "--format", "quoted", "--escape", "--page-charset", page, quoted});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, page == "sjis" ? ExpectedPage("\"&lt;a\nb&gt;\",\"&#x1F600;\n&amp;\",\"x\ny\",\"a&amp;b\"\n", InputFormat::Quoted)
                                        : ExpectedUtf8Page(ReadFile(quoted), InputFormat::Quoted, true))
            << page;
    }

    // The references the converter makes for what Shift_JIS lacks stay references; the
    // reference text of the input is text.
    const std::string u8 = d.File("u8.csv", "𠮷&#x41;<,¥\n");
    r = RunConverter({"--charset", "utf8", "--escape", u8});
    EXPECT_EQ(r.out, ExpectedPage("&#x20BB7;&amp;#x41;&lt;,&#xA5;\n", InputFormat::Csv));
    r = RunConverter({"--charset", "utf8", u8});
    EXPECT_EQ(r.out, ExpectedPage("&#x20BB7;&#x41;<,&#xA5;\n", InputFormat::Csv));
    r = RunConverter({"--charset", "utf8", "--escape", "--page-charset", "utf8", u8});
    EXPECT_EQ(r.out, ExpectedUtf8Page("𠮷&#x41;<,¥\n", InputFormat::Csv, true));
}

// Whatever the input's charset, the UTF-8 page holds its characters as themselves; invalid
// bytes show as they do on the Shift_JIS page.
TEST(PageOptions, Utf8PageFromEveryCharset) {
    TempDir d;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<const char*> charsets;
        std::string utf8;  // the text the page is expected to hold
        InputFormat format;
    } cases[] = {
        {"shift_jis", J("表,ｶﾅ,\"a,b\"\r\n髙,①\n"), {"ansi", "auto", "detect"}, "表,ｶﾅ,\"a,b\"\r\n髙,①\n", InputFormat::Quoted},
        {"shift_jis_invalid_bytes", std::string("\x80,\x81\n\xFF\x85\x40\n"), {"ansi"}, "\uFFFD,\uFFFD\n\uFFFD\uFFFD@\n",
         InputFormat::Csv},
        {"utf16", Utf16Le(u"\U00020BB7,¥😀\tﾃ\r\n\xDC00x\r\n"), {"unicode", "auto", "detect"}, "𠮷,¥😀\tﾃ\r\n?x\r\n",
         InputFormat::Csv},
        {"utf8", "\xEF\xBB\xBF𠮷,¥—〜\r\n", {"utf8", "detect"}, "𠮷,¥—〜\r\n", InputFormat::Csv},
        {"utf8_invalid_bytes", "a\xC0,\xE3\x81\n", {"utf8"}, "a?,??\n", InputFormat::Csv},
    };
    for (const auto& c : cases) {
        const std::string in = d.File(c.name, c.bytes);
        const std::string format = c.format == InputFormat::Quoted ? "quoted" : "csv";
        for (const char* charset : c.charsets) {
            ConverterRun r = RunConverter({"--charset", charset, "--format", format, "--page-charset", "utf8", in});
            EXPECT_EQ(r.status, 0) << c.name << " " << charset << r.err;
            EXPECT_EQ(r.out, ExpectedUtf8Page(c.utf8, c.format)) << c.name << " " << charset;
        }
    }
    // Standard input without --charset is the clipboard's Shift_JIS text.
    ConverterOptions stdinFile;
    const std::string in = d.File("clip", J("表,1\n"));
    stdinFile.stdinPath = in.c_str();
    EXPECT_EQ(RunConverter({"--page-charset", "utf8", "-"}, stdinFile).out, ExpectedUtf8Page("表,1\n"));
    // The option's default is the window's page.
    EXPECT_EQ(RunConverter({"--page-charset", "sjis", in}).out, RunConverter({in}).out);
}

// The limits count the Shift_JIS page's bytes whichever page is written: a field passes or fails
// alike, though its UTF-8 bytes are fewer (references) or up to four times more (a character
// UTF-16 input has that Shift_JIS lacks is one "?").
TEST(PageOptions, LimitsCountAsOnTheShiftJisPage) {
    TempDir d;
    // 255 emoji in UTF-16: 255 bytes of "?" on the Shift_JIS page, 1020 bytes of UTF-8.
    std::u16string emoji255;
    for (int i = 0; i < 255; ++i) emoji255 += u"\U0001F600";
    struct Case {
        const char* name;
        std::string fits, over;  // input bytes: a field at the limit, one past it
        const char* charset;
        std::string fitsCell;    // what the UTF-8 page holds of the field that fits
    } cases[] = {
        {"emoji_references", Repeat("😀", 28) + "\n", Repeat("😀", 29) + "\n", "utf8", Repeat("😀", 28)},
        {"yen_reference", std::string(249, 'x') + "¥\n", std::string(250, 'x') + "¥\n", "utf8", std::string(249, 'x') + "¥"},
        {"utf16_question_marks", Utf16Le(emoji255 + u"\n"), Utf16Le(emoji255 + u"\U0001F600\n"), "unicode", Repeat("😀", 255)},
        {"half_width_kana", std::string(255, '\xB1') + "\n", std::string(256, '\xB1') + "\n", "ansi", Repeat("ｱ", 255)},
    };
    for (const auto& c : cases) {
        const std::string fits = d.File(std::string(c.name) + "_fits", c.fits);
        const std::string over = d.File(std::string(c.name) + "_over", c.over);
        for (const char* page : {"sjis", "utf8"}) {
            ConverterRun r = RunConverter({"--charset", c.charset, "--page-charset", page, fits});
            EXPECT_EQ(r.status, 0) << c.name << " " << page << " " << r.err;
            if (std::string(page) == "utf8") {
                EXPECT_NE(r.out.find(Cell(c.fitsCell)), std::string::npos) << c.name;
            }
            r = RunConverter({"--charset", c.charset, "--page-charset", page, "--escape", over});
            EXPECT_EQ(r.status, 1) << c.name << " " << page;
            EXPECT_EQ(r.out, "") << c.name << " " << page;
            EXPECT_EQ(r.err, "korvane-convert: " + over + "\n\nこのファイルは処理できません。\n") << c.name << " " << page;
        }
    }
}

TEST(PageOptions, Usage) {
    EXPECT_EQ(RunConverter({"--page-charset", "latin1", "x.csv"}).status, 2);
    EXPECT_EQ(RunConverter({"--page-charset"}).status, 2);
    const std::string help = RunConverter({"--help"}).out;
    EXPECT_NE(help.find("--page-charset sjis|utf8"), std::string::npos);
    EXPECT_NE(help.find("--escape"), std::string::npos);
}
