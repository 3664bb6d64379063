// korvane-convert --page html5: the same table from every charset and format, padded rows, titles,
// every kind of source and target, batches, fragments and the style sheet file.
// (These pin the page's structure without the layout, which tests/core/TableLayoutTest.cpp covers.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/page/Html5Writer.h"
#include "core/page/TableFormat.h"
#include "support/AddressSanitizer.h"
#include "support/ConverterRun.h"
#include "support/ExpectedPage.h"
#include "support/TestUtil.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// From the table's start tag to its end tag.
std::string TablePart(const std::string& page) {
    const std::size_t from = page.find("<table");
    const std::size_t to = page.find("</table>\n");
    if (from == std::string::npos || to == std::string::npos) return "(no table) " + page;
    return page.substr(from, to + 9 - from);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

ConverterOptions WithStandardInput(const std::string& path) {
    ConverterOptions options;
    options.stdinPath = path.c_str();
    return options;
}

// Three rows, the first narrower than the others: every row is padded to the widest.
const std::string kTable = "<table class=\"kv-table\">\n<tbody>\n"
                           "<tr><td>札幌</td><td class=\"kv-num\">１２３</td><td></td></tr>\n"
                           "<tr><td>&lt;b&gt;</td><td class=\"kv-num\">△500</td><td class=\"kv-code\">060-0001</td></tr>\n"
                           "<tr><td>𠮷</td><td></td><td></td></tr>\n"
                           "</tbody>\n</table>\n";

// Excel's three exports of one sheet give one page with no option: "CSV" (Shift_JIS, commas, the
// yen of the currency format as 0x5C), "CSV UTF-8" (with its mark) and "Unicode text" (UTF-16
// with its mark, TABs). The first row is the head, the quoted cells hold a comma and a line break.
TEST(Html5Page, EveryExcelExportGivesOnePageWithNoOptions) {
    TempDir d;
    std::filesystem::create_directories(d / "sjis");
    std::filesystem::create_directories(d / "utf8");
    std::filesystem::create_directories(d / "utf16");
    const std::string sjis = d.File("sjis/sales.csv", J("品目,金額,単価,備考\r\nりんご,\"1,200\",\\350,\"青森\r\n産\"\r\n"));
    const std::string utf8 = d.File("utf8/sales.csv", "\xEF\xBB\xBF品目,金額,単価,備考\r\nりんご,\"1,200\",¥350,\"青森\r\n産\"\r\n");
    const std::string utf16 = d.File("utf16/sales.txt", Utf16Le(u"品目\t金額\t単価\t備考\r\nりんご\t1,200\t¥350\t\"青森\r\n産\"\r\n"));
    const std::string table = "<table class=\"kv-table\">\n<thead>\n<tr><th scope=\"col\">品目</th>"
                              "<th class=\"kv-num\" scope=\"col\">金額</th><th class=\"kv-num\" scope=\"col\">単価</th>"
                              "<th scope=\"col\">備考</th></tr>\n</thead>\n<tbody>\n<tr><td>りんご</td>"
                              "<td class=\"kv-num\">1,200</td><td class=\"kv-num\">¥350</td><td>青森<br>産</td></tr>\n"
                              "</tbody>\n</table>\n";
    std::string first;
    for (const std::string& input : {sjis, utf8, utf16}) {
        const ConverterRun r = RunConverter({"--page", "html5", input});
        EXPECT_EQ(r.status, 0) << input << r.err;
        EXPECT_EQ(r.err, "") << input;  // no hint to give a charset
        EXPECT_EQ(TablePart(r.out), table) << input;
        if (first.empty()) first = r.out;
        EXPECT_TRUE(r.out == first) << input;
    }
    // Each default gives way to the option given: no head, Shift_JIS read as the window's CSV.
    const ConverterRun r = RunConverter({"--page", "html5", "--no-header", "--charset", "ansi", "--format", "csv", sjis});
    EXPECT_EQ(TablePart(r.out), "<table class=\"kv-table\">\n<tbody>\n<tr><td>品目</td><td>金額</td><td>単価</td><td>備考</td><td></td></tr>\n"
                                "<tr><td>りんご</td><td>&quot;1</td><td>200&quot;</td><td class=\"kv-num\">¥350</td>"
                                "<td>&quot;青森</td></tr>\n<tr><td>産&quot;</td><td></td><td></td><td></td><td></td></tr>\n"
                                "</tbody>\n</table>\n");
}

TEST(Html5Page, SameTableFromEveryCharsetAndFormat) {
    TempDir d;
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> args;
    } cases[] = {
        {"utf8 csv", "札幌,１２３\n<b>,△500,060-0001\n𠮷\n", {"--charset", "utf8"}},
        {"utf8 with mark, detect, CR LF", "\xEF\xBB\xBF札幌,１２３\r\n<b>,△500,060-0001\r\n𠮷\r\n", {"--charset", "detect"}},
        {"utf16 tab", Utf16Le(u"札幌\t１２３\n<b>\t△500\t060-0001\n𠮷\n"), {"--charset", "unicode", "--format", "tab"}},
        {"utf16 quoted", Utf16Le(u"札幌,\"１２３\"\n<b>,\"△500\",060-0001\n\"𠮷\"\n"),
         {"--charset", "detect", "--format", "quoted"}},
    };
    for (const auto& c : cases) {
        const std::string input = d.File("in.txt", c.bytes);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--page", "html5", "--layout", "none", "--no-header", input});
        // Standard output from a file, a file, and standard input (read whole).
        ConverterRun r = RunConverter(args);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(TablePart(r.out), kTable) << c.name;
        args.insert(args.end() - 1, {"-o", d / "out.html"});
        r = RunConverter(args);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(TablePart(ReadFile(d / "out.html")), kTable) << c.name;
        args.erase(args.end() - 3, args.end());
        args.push_back("-");
        r = RunConverter(args, WithStandardInput(input));
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(TablePart(r.out), kTable) << c.name;
        EXPECT_NE(r.out.find("<title>表</title>"), std::string::npos) << c.name;
    }
    // Shift_JIS input has no 𠮷; its other characters come out as UTF-8.
    const std::string sjis = d.File("sjis.csv", J("札幌,１２３\n<b>,△500,060-0001\n\n"));
    const ConverterRun r = RunConverter({"--page", "html5", "--layout", "none", "--no-header", sjis});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = kTable;
    expected.replace(expected.find("𠮷"), 4, "");
    EXPECT_EQ(TablePart(r.out), expected);
}

TEST(Html5Page, QuotedLineBreaksHeaderCaptionAndTitle) {
    TempDir d;
    const std::string input = d.File("売上 2024.data.csv", "名前,\"住所\n(本社)\"\n\"a\"\"b\",\"x\r\ny\"\n");
    const ConverterRun r = RunConverter({"--charset", "utf8", "--format", "quoted", "--page", "html5", "--layout", "none", "--header",
                                         "--caption", "支店 <一覧>", input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<title>売上 2024.data</title>"), std::string::npos) << r.out;
    EXPECT_EQ(TablePart(r.out), "<table class=\"kv-table\">\n<caption>支店 &lt;一覧&gt;</caption>\n<thead>\n"
                                "<tr><th scope=\"col\">名前</th><th scope=\"col\">住所<br>(本社)</th></tr>\n</thead>\n"
                                "<tbody>\n<tr><td>a&quot;b</td><td>x<br>y</td></tr>\n</tbody>\n</table>\n");
    const ConverterRun titled = RunConverter({"--charset", "utf8", "--page", "html5", "--layout", "none", "--title", "A&B", "--lang", "en-US", input});
    EXPECT_NE(titled.out.find("<html lang=\"en-US\">"), std::string::npos);
    EXPECT_NE(titled.out.find("<title>A&amp;B</title>"), std::string::npos);
}

TEST(Html5Page, RawCellsAreMarkup) {
    TempDir d;
    const std::string input = d.File("m.txt", "<b>x</b>\ta&amp;b\n");
    const ConverterRun r = RunConverter({"--format", "tab", "--page", "html5", "--layout", "none", "--no-header", "--raw", input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TablePart(r.out), "<table class=\"kv-table\">\n<tbody>\n<tr><td><b>x</b></td><td>a&amp;b</td></tr>\n"
                                "</tbody>\n</table>\n");
}

TEST(Html5Page, FragmentStyleSheetAndBatch) {
    TempDir d;
    const std::string a = d.File("a.csv", "1,x\n");
    const std::string b = d.File("b.csv", "y\n");
    ConverterRun r = RunConverter({"--page", "html5", "--layout", "none", "--no-header", "--fragment", "--collapse", "--stylesheet", d / "t.css", a});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "<table class=\"kv-table\">\n<tbody>\n<tr><td class=\"kv-num\">1</td><td>x</td></tr>\n"
                     "</tbody>\n</table>\n");
    TableFormat collapsed = TableFormat::Defaults();
    collapsed.CollapseBorders = true;
    EXPECT_EQ(ReadFile(d / "t.css"), Html5StyleSheet(collapsed));

    // A batch titles each page by its own input.
    std::filesystem::create_directory(d / "out");
    r = RunConverter({"--page", "html5", "--layout", "none", "-d", d / "out", a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(d / "out/a.html").find("<title>a</title>"), std::string::npos);
    EXPECT_NE(ReadFile(d / "out/b.html").find("<title>b</title>"), std::string::npos);

    // A style sheet that cannot be written fails the run before any page is written.
    r = RunConverter({"--page", "html5", "--layout", "none", "--stylesheet", d / "no/such/t.css", "-o", d / "p.html", a});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("t.css"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d / "p.html"));
}

// The style sheet is the run's second output: it is written only when the page is, and a run
// that fails leaves an old style sheet as it was and makes no new one.
TEST(Html5Page, StyleSheetOnlyWithItsPage) {
    TempDir d;
    const std::string good = d.File("good.csv", "1,x\n");
    const std::string zip = d.File("book.csv", std::string("PK\x03\x04", 4) + "rest");
    const std::string longCell = d.File("long.csv", std::string((16u << 20) + 1, 'a') + "\n");
    const std::string wide = d.File("wide.csv", Repeat("a,b,c,d,e,f,g,h\n", 20000));
    const std::string css = d / "t.css";
    struct Case {
        const char* name;
        std::vector<std::string> args;  // the page and the input
        rlim_t fileSizeLimit = RLIM_INFINITY;
    } cases[] = {
        {"missing_input", {"-o", d / "p.html", d / "none.csv"}},
        {"zip_input", {"-o", d / "p.html", zip}},
        {"cell_too_long", {"-o", d / "p.html", longCell}},
        {"page_in_no_folder", {"-o", d / "no/such/p.html", good}},
        {"page_to_standard_output_cell_too_long", {longCell}},
        {"page_larger_than_the_disk_takes", {"-o", d / "p.html", wide}, 64 << 10},
        {"batch_of_failures", {"-d", d / "pages", zip, d / "none.csv"}},
        {"style_sheet_larger_than_the_disk_takes", {"-o", d / "p.html", good}, 100},
        {"style_sheet_larger_than_the_disk_takes_page_to_standard_output", {good}, 100},
    };
    std::filesystem::create_directory(d / "pages");
    for (const Case& c : cases) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (before ? " over an old style sheet" : ""));
            std::filesystem::remove(css);
            if (before) WriteFile(css, "old css");
            std::vector<std::string> args{"--page", "html5", "--stylesheet", css};
            args.insert(args.end(), c.args.begin(), c.args.end());
            ConverterOptions options;
            options.fileSizeLimit = c.fileSizeLimit;
            const ConverterRun r = RunConverter(args, options);
            EXPECT_EQ(r.status, 1) << r.err;
            if (before) EXPECT_EQ(ReadFile(css), "old css");
            else EXPECT_FALSE(std::filesystem::exists(css));
            EXPECT_FALSE(std::filesystem::exists(d / "p.html"));
            EXPECT_EQ(r.out, "");
        }
    }
    // A page written brings its style sheet, to a file, to standard output and in a batch where
    // one page was written.
    for (const std::vector<std::string>& where :
         {std::vector<std::string>{"-o", d / "p.html", good}, {good}, {"-d", d / "pages", zip, good}}) {
        WriteFile(css, "old css");
        std::vector<std::string> args{"--page", "html5", "--stylesheet", css};
        args.insert(args.end(), where.begin(), where.end());
        const ConverterRun r = RunConverter(args);
        EXPECT_EQ(r.status, where.front() == "-d" ? 1 : 0) << r.err;
        EXPECT_EQ(ReadFile(css), Html5StyleSheet(TableFormat::Defaults()));
    }
    EXPECT_TRUE(std::filesystem::exists(d / "p.html"));
    EXPECT_TRUE(std::filesystem::exists(d / "pages/good.html"));
}

// A style sheet named as an input, through any of its names, or as the page, is a usage error
// that names both: the input stays as it was and nothing is written.
TEST(Html5Page, StyleSheetOverAnInputOrThePageIsAUsageError) {
    TempDir d;
    const std::string in = d.File("in.csv", "1,x\n");
    ASSERT_EQ(::link(in.c_str(), (d / "hard.csv").c_str()), 0);
    std::filesystem::create_symlink("in.csv", d / "soft.css");
    const std::string page = d / "p.html";
    const struct {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{"--stylesheet", in, "-o", page, in}, "--stylesheet " + in + " is the INPUT " + in},
        {{"--stylesheet", d / "hard.csv", "-o", page, in}, "--stylesheet " + (d / "hard.csv") + " is the INPUT " + in},
        {{"--stylesheet", d / "soft.css", "-o", page, in}, "--stylesheet " + (d / "soft.css") + " is the INPUT " + in},
        {{"--stylesheet", d / "soft.css", "-d", d / "out", in}, "--stylesheet " + (d / "soft.css") + " is the INPUT " + in},
        {{"--stylesheet", page, "-o", page, in}, "--stylesheet " + page + " is the page " + page},
        {{"--stylesheet", d / "out/in.html", "-d", d / "out", in},
         "--stylesheet " + (d / "out/in.html") + " is the page " + (d / "out/in.html") + " of INPUT " + in},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--page", "html5"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ConverterRun r = RunConverter(arguments);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_EQ(r.err.rfind("korvane-convert: " + c.reason, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: korvane-convert"), std::string::npos);
        EXPECT_EQ(ReadFile(in), "1,x\n");
        EXPECT_EQ(d.Names(), (std::set<std::string>{"in.csv", "hard.csv", "soft.css"})) << c.reason;
    }
    // Standard input's file, and standard output's while the page goes there.
    ConverterRun r = RunConverter({"--page", "html5", "--stylesheet", in, "-"}, WithStandardInput(in));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("korvane-convert: --stylesheet " + in + " is the INPUT -", 0), 0u) << r.err;
    EXPECT_EQ(ReadFile(in), "1,x\n");
    r = RunConverter({"--page", "html5", "--stylesheet", "/dev/stdout", in});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("korvane-convert: --stylesheet /dev/stdout is standard output, where the page goes", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    WriteFile(page, "old");
    ConverterOptions toPage;
    toPage.stdoutPath = page.c_str();
    r = RunConverter({"--page", "html5", "--stylesheet", page, in}, toPage);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(ReadFile(page), "old");
    // In the user's language too.
    ConverterOptions japanese;
    japanese.environment = {"LANGUAGE=ja", "LC_ALL=C.UTF-8"};
    r = RunConverter({"--page", "html5", "--stylesheet", d / "hard.csv", in}, japanese);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("korvane-convert: --stylesheet " + (d / "hard.csv") + " は INPUT " + in + " と同じファイルです", 0), 0u)
        << r.err;
}

// The title is one line of text: line breaks in it are spaces, a title of blanks only is
// refused, and a file name of blanks only gives the fixed title.
TEST(Html5Page, TitleIsOneLineOfText) {
    TempDir d;
    const std::string in = d.File("a.csv", "x\n");
    for (const char* title : {"a\nb", "a\r\nb", "a\rb"}) {
        const ConverterRun r = RunConverter({"--page", "html5", "--title", title, in});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("<title>a b</title>"), std::string::npos) << r.out;
    }
    ConverterRun r = RunConverter({"--page", "html5", "--title", " \n", in});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("korvane-convert: --title needs a text\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    r = RunConverter({"--page", "html5", d.File(" .csv", "x\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<title>表</title>"), std::string::npos) << r.out;
    r = RunConverter({"--page", "html5", d.File("line\nbreak.csv", "x\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<title>line break</title>"), std::string::npos) << r.out;
}

// A spreadsheet's "Unicode text" save (UTF-16 with a mark) and its clipboard copy: TAB between
// fields, a cell holding a TAB, a line break or a quote in double quotes. Both kinds of page.
TEST(Html5Page, QuotedTabForSpreadsheetTextAndClipboard) {
    TempDir d;
    const std::string text = "品名\t数量\n\"りんご\t青森\"\t\"1,200\"\n\"改行\r\nあり\"\t\"say \"\"hi\"\"\"\r\n";
    const std::string unicodeText = d.File("u.txt", Utf16Le(u"品名\t数量\n\"りんご\t青森\"\t\"1,200\"\n\"改行\r\nあり\"\t\"say \"\"hi\"\"\"\r\n"));
    const std::string table = "<table class=\"kv-table\">\n<thead>\n"
                              "<tr><th scope=\"col\">品名</th><th scope=\"col\">数量</th></tr>\n</thead>\n<tbody>\n"
                              "<tr><td>りんご\t青森</td><td class=\"kv-num\">1,200</td></tr>\n"
                              "<tr><td>改行<br>あり</td><td>say &quot;hi&quot;</td></tr>\n</tbody>\n</table>\n";
    ConverterRun r = RunConverter({"--charset", "detect", "--format", "quoted-tab", "--page", "html5", "--layout", "none", "--header", unicodeText});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TablePart(r.out), table);
    const std::string clipboard = d.File("clip.txt", text);
    r = RunConverter({"--charset", "utf8", "--format", "quoted-tab", "--page", "html5", "--layout", "none", "--header", "-"},
                     WithStandardInput(clipboard));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TablePart(r.out), table);
    // The classic page splits it alike.
    r = RunConverter({"--charset", "detect", "--format", "quoted-tab", unicodeText});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ExpectedPage(J(text.c_str()), InputFormat::QuotedTab));
    // Without the quoted rules the quotes stay and the line break splits the row.
    r = RunConverter({"--charset", "detect", "--format", "tab", "--page", "html5", "--layout", "none", unicodeText});
    EXPECT_NE(r.out.find("<tr><td>&quot;改行</td>"), std::string::npos) << r.out;
}

// The page has none of the program's limits: 5000 lines, 256 fields, a cell of 130 kanji. A cell
// longer than the page's own limit is refused with its line and the limit, and nothing is written.
TEST(Html5Page, NoProgramLimits) {
    TempDir d;
    std::string kanji;
    for (int i = 0; i < 130; ++i) kanji += "漢";
    std::string text = kanji + std::string(255, ',') + "\n";
    for (int i = 1; i < 5000; ++i) text += std::to_string(i) + "\n";
    const std::string input = d.File("big.csv", J(text.c_str()));
    ConverterRun r = RunConverter({"--page", "html5", "--layout", "none", "--no-header", "-o", d / "p.html", input});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string page = ReadFile(d / "p.html");
    std::size_t rows = 0;
    for (std::size_t at = page.find("<tr>"); at != std::string::npos; at = page.find("<tr>", at + 1)) ++rows;
    EXPECT_EQ(rows, 5000u);
    EXPECT_NE(page.find("<tr><td>" + kanji + "</td><td></td>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td class=\"kv-num\">4999</td>" + Repeat("<td></td>", 255) + "</tr>\n"), std::string::npos);
    EXPECT_EQ(RunConverter({input}).status, 1);  // the classic page keeps the window's limits

    const std::size_t limit = std::size_t{16} << 20;
    const std::string atLimit = d.File("at.csv", "1\n" + std::string(limit, 'a') + "\n");
    r = RunConverter({"--page", "html5", "--layout", "none", "--format", "tab", "-o", d / "at.html", atLimit});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(d / "at.html").find("<td>" + std::string(limit, 'a') + "</td>"), std::string::npos);
    const std::string over = d.File("over.csv", "1\n\"" + std::string(limit - 1, 'a') + "\n\"\"\"\n");
    r = RunConverter({"--page", "html5", "--layout", "none", "--format", "quoted", "-o", d / "over.html", over});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("over.csv: 2 行目のセルが 16 MiB (16777216 バイト) を超えているため処理できません。"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d / "over.html"));
}

}  // namespace

namespace {

// The page's input is opened as the classic page's, but for its charset: standard input without
// one is read as --charset detect reads a file (the page's default), not as the clipboard's
// text; a pipe named as the input is bounded by --pipe-wait.
TEST(Html5Page, StandardInputAndPipesAsTheClassicPage) {
    TempDir d;
    const std::string table = "<table class=\"kv-table\">\n<tbody>\n<tr><td>表</td><td class=\"kv-num\">１２３</td></tr>\n"
                              "</tbody>\n</table>\n";
    for (const std::string& text : {J("表,１２３\n"), std::string("表,１２３\n"), Utf16Le(u"表\t１２３\n")}) {
        const std::string input = d.File("in.csv", text);
        ConverterRun r = RunConverter({"--page", "html5", "--layout", "none", "--no-header", "--fragment", "-"}, WithStandardInput(input));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(TablePart(r.out), table);
    }
    ConverterRun r;
    const std::string fifo = d / "silent";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r = RunConverter({"--page", "html5", "--layout", "none", "--pipe-wait", "1", "-o", d / "p.html", fifo});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("silent: 入力からデータが届かないため、読み込みを中止しました。"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d / "p.html"));
}

}  // namespace

namespace {

// A stream has no size to bound either: standard input or a pipe of any length makes the page,
// in as little memory as a file (here, a 50 MB table under a 40 MB address space, which would
// not hold it read whole), and the same page as the file.
TEST(Html5Page, StandardInputOfAnyLengthInLittleMemory) {
    SKIP_WHERE_NO_ADDRESS_SPACE_LIMIT_HOLDS();
    TempDir d;
    std::string line;
    for (int c = 0; c < 255; ++c) line += (c ? "," : "") + std::string(38, 'x') + J("表");
    line += "\r\n";
    const std::string input = d / "in.csv";
    {
        std::ofstream out(input, std::ios::binary);
        for (int r = 0; r < 4999; ++r) out << line;
    }
    ConverterRun r = RunConverter({"--page", "html5", "--layout", "none", "--title", "t", "-o", d / "file.html", input});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = ReadFile(d / "file.html");
    const std::string fifo = d / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);  // a converter that ends early leaves the writer a failed write
    for (const std::string& from : {input, fifo}) {
        SCOPED_TRACE(from);
        ConverterOptions options = WithStandardInput(from);
        options.addressSpace = 40u << 20;
        std::thread writer;
        if (from == fifo) {
            writer = std::thread([&] {
                std::ifstream in(input, std::ios::binary);
                std::ofstream out(fifo, std::ios::binary);
                out << in.rdbuf();
            });
        }
        // A stream decided as detect decides is held in memory: the charset is given.
        r = RunConverter({"--page", "html5", "--layout", "none", "--charset", "ansi", "--title", "t", "-o", d / "stream.html", "-"}, options);
        if (writer.joinable()) writer.join();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFile(d / "stream.html") == expected);
    }
    // On a disk too full for the scratch files, a pipe is held in memory, as the classic
    // page's is, and the page goes out straight.
    std::string lines = J("表,１２３\r\n");
    for (int k = 0; k < 10; ++k) lines += line;
    const std::string small = d.File("small.csv", lines);
    r = RunConverter({"--page", "html5", "--layout", "none", "--title", "t", small});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string smallPage = r.out;
    ConverterOptions full = WithStandardInput(fifo);
    full.environment = FileSystemWithout(false, false);
    full.environment.push_back("KORVANE_SHIM_FULL_SCRATCH=1");
    std::thread writer([&] { WriteFile(fifo, ReadFile(small)); });
    r = RunConverter({"--page", "html5", "--layout", "none", "--charset", "ansi", "--title", "t", "-"}, full);
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == smallPage) << r.out.size() << " bytes, not " << smallPage.size();
}

// The threads that make a large page sooner (the charset's look in parts, decoders, body
// workers, the writer) are had only where they fit: under any limit on the address space in
// which one thread made the page, the page is made, and it is the same page. Each thread that
// allocates has a memory arena of its own, reserved whole from that address space.
TEST(Html5Page, LargeFileInAnyAddressSpaceOneThreadFitIn) {
    SKIP_WHERE_NO_ADDRESS_SPACE_LIMIT_HOLDS();
    TempDir d;
    std::string line;
    for (int c = 0; c < 255; ++c) line += (c ? "," : "") + J("東京都") + std::to_string(c * 7919 % 100000);
    line += "\r\n";
    const std::string input = d / "in.csv";
    {
        std::ofstream out(input, std::ios::binary);
        for (int r = 0; r < 4999; ++r) out << line;  // about 18 MB: every helper thread is worth having
    }
    ConverterRun r = RunConverter({"--page", "html5", "-o", d / "free.html", input});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = ReadFile(d / "free.html");
    for (const rlim_t mib : {40, 60, 100, 150, 200, 250, 300, 400, 600}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        ConverterOptions options;
        options.addressSpace = mib << 20;
        r = RunConverter({"--page", "html5", "-o", d / "limited.html", input}, options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFile(d / "limited.html") == expected);
    }
}

}  // namespace

TEST(Html5Page, ZeroByteIsAReplacementCharacterAndTheTextGoesOn) {
    // No HTML document may hold U+0000: with --page html5 a zero byte (a zero code unit of
    // UTF-16) is U+FFFD and the rest of the text is converted, from a file, from standard input
    // redirected and from a pipe. Zero bytes that run to the end (padding) are no text at all.
    TempDir d;
    const std::string rows = "<tr><td>a</td><td>b</td></tr>\n<tr><td>c\xEF\xBF\xBD" "d</td><td>e</td></tr>\n"
                             "<tr><td>f</td><td></td></tr>\n";
    const std::string padded = "<tr><td>a</td><td>b</td></tr>\n<tr><td>c</td><td>d</td></tr>\n";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        std::string rows;
    } cases[] = {
        {"utf8", {"--charset", "utf8"}, std::string("a,b\nc\0d,e\nf\n", 12), rows},
        {"shift_jis", {"--charset", "ansi"}, std::string("a,b\nc\0d,e\nf\n", 12), rows},
        {"detect", {"--charset", "detect"}, std::string("a,b\nc\0d,e\nf\n", 12), rows},
        {"utf16", {"--charset", "unicode"}, Utf16Le(std::u16string(u"a,b\nc\0d,e\nf\n", 12)), rows},
        {"utf16_detected", {"--charset", "detect"}, Utf16Le(std::u16string(u"a,b\nc\0d,e\nf\n", 12)), rows},
        {"padding_after_the_text", {"--charset", "utf8"}, std::string("a,b\nc,d\n\0\0\0\0\0", 13), padded},
        {"utf16_padding", {"--charset", "unicode"}, Utf16Le(std::u16string(u"a,b\nc,d\n\0\0\0", 11)), padded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = d.File("in.csv", c.input);
        std::vector<std::string> args{"--page", "html5", "--no-header"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        const ConverterRun named = RunConverter([&] { auto a = args; a.push_back(input); return a; }());
        const ConverterRun redirected = RunConverterShell(joined + "- < '" + input + "'");
        const ConverterRun piped =
            RunProgram("/bin/sh", {"-c", "cat '" + input + "' | exec '" + KORVANE_CONVERT + "' " + joined + "-"});
        for (const ConverterRun* r : {&named, &redirected, &piped}) {
            EXPECT_EQ(r->status, 0) << r->err;
            EXPECT_EQ(r->err, "");
            EXPECT_EQ(TablePart(r->out), "<table class=\"kv-table\">\n<tbody>\n" + c.rows + "</tbody>\n</table>\n");
        }
    }
}
