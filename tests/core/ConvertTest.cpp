// korvane-convert: the page bytes against the in-memory writer, options, charsets, standard input, failures and usage.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/ConverterRun.h"
#include "support/ExpectedPage.h"
#include "support/TestUtil.h"
#include "core/base/Limits.h"
#include "core/convert/CommandLineConversion.h"
#include "core/intake/WholeSource.h"
#include "core/page/HtmlWriter.h"

using namespace korvane;
using korvane::test::TempDir;
using korvane::test::Fixture;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::WriteFile;

namespace {

using CliRun = korvane::test::ConverterRun;

// Runs the converter through the shell; `args` is shell text, `stdinText` its standard input.
CliRun Convert(const std::string& args, const std::string& stdinText = "") {
    TempDir d;
    WriteFile(d / "in", stdinText);
    const std::string in = d / "in";
    korvane::test::ConverterOptions options;
    options.stdinPath = in.c_str();
    return korvane::test::RunConverterShell(args, options);
}

std::string Expected(std::string_view source, InputFormat format, const TableFormat& f = TableFormat::Defaults()) {
    return korvane::test::ExpectedPage(source, format, f);
}

}  // namespace

TEST(Convert, StreamedPageEqualsTheWindowsDocument) {
    std::string sample = ReadFile(Fixture("sjis_japanese.csv"));
    CliRun r = Convert(Fixture("sjis_japanese.csv"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Expected(sample, InputFormat::Csv));

    // Short and long lines: the short ones are padded to the column count.
    TempDir d;
    WriteFile(d / "ragged.txt", "a\tb\tc\nd\n\te\n");
    r = Convert("--format tab " + (d / "ragged.txt"));
    EXPECT_EQ(r.out, Expected("a\tb\tc\nd\n\te\n", InputFormat::Tab));

    // A page file is written as the text is split, padded to the first line's width, and written
    // again when a later line is wider: to a file and to standard output it is the same page.
    struct Case {
        const char* name;
        std::string text;
        const char* options;
        InputFormat format;
    };
    const Case cases[] = {
        {"wider later", "a\nb,c,d\ne,f\n", "", InputFormat::Csv},
        {"narrower later", "a,b,c\nd\n", "", InputFormat::Csv},
        {"widest last", "a\tb\n\n1\t2\t3\t4\n", "--format tab ", InputFormat::Tab},
        {"quoted line break", "\"x\ny\",z\nw,v,u\n", "--format quoted ", InputFormat::Quoted},
        {"empty", "", "", InputFormat::Csv},
    };
    for (const Case& c : cases) {
        WriteFile(d / "in.txt", c.text);
        CliRun toFile = Convert(std::string(c.options) + "-o " + (d / "page.html") + " " + (d / "in.txt"));
        EXPECT_EQ(toFile.status, 0) << c.name << toFile.err;
        EXPECT_EQ(ReadFile(d / "page.html"), Expected(c.text + (c.text.empty() ? "\n" : ""), c.format)) << c.name;
        EXPECT_EQ(Convert(std::string(c.options) + (d / "in.txt")).out, ReadFile(d / "page.html")) << c.name;
    }
}

TEST(Convert, OptionsReachTheTableTag) {
    TempDir d;
    WriteFile(d / "in.csv", "1,x\n");
    TableFormat f = TableFormat::Defaults();
    f.PageBgColor = "#000000";
    f.LightBorderColor = "#abcdef";
    f.DarkBorderColor = "#abcdef";
    f.TableBgColor = "#123456";
    f.BorderSize = "05";
    f.CellPadding = "0";
    f.CellSpacing = "30";
    f.TableAlign = TableAlignment::Left;
    f.CollapseBorders = true;
    CliRun r = Convert("--page-bg '#000000' --light-border '#abcdef' --dark-border '#abcdef' --table-bg '#123456' "
                    "--border 05 --padding 0 --spacing 30 --align left --collapse -o " + (d / "out.html") + " " + (d / "in.csv"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(d / "out.html"), Expected("1,x\n", InputFormat::Csv, f));
}

TEST(Convert, CharsetsAndStandardInput) {
    CliRun r = Convert("--charset unicode " + Fixture("utf16le_bom_japanese.csv") + " --format tab");
    EXPECT_EQ(r.out, Expected(J("品名\t価格\r\nりんご\t1200\r\n\r\n"), InputFormat::Tab));
    r = Convert("--charset auto " + Fixture("utf16le_japanese.csv"));
    EXPECT_EQ(r.out, Expected(J("品名,価格\r\n東京都,1200\r\n大阪府,980\r\n"), InputFormat::Csv));

    TempDir d;
    WriteFile(d / "u8.csv", "\xEF\xBB\xBF名前,€\n");
    r = Convert("--charset utf8 " + (d / "u8.csv"));
    EXPECT_EQ(r.out, Expected(J("名前,") + "&#x20AC;\n", InputFormat::Csv));
}

TEST(Convert, StandardInputReadAsAFileInTheCharsetGiven) {
    const std::string files[] = {Fixture("utf16le_japanese.csv"), Fixture("utf16le_bom_japanese.csv"),
                                 Fixture("sheet_utf8_bom.csv"), Fixture("sheet_sjis.csv")};
    for (const auto& file : files) {
        std::string bytes = ReadFile(file);
        for (const char* charset : {"ansi", "unicode", "auto", "utf8", "detect"}) {
            std::string options = std::string("--charset ") + charset + " --format quoted ";
            CliRun in = Convert(options + "-", bytes);
            EXPECT_EQ(in.status, 0) << file << " " << charset;
            EXPECT_EQ(in.out, Convert(options + file).out) << file << " " << charset;
        }
        // Without --charset, the bytes up to the first NUL, as the clipboard import takes them.
        EXPECT_EQ(Convert("-", bytes).out, Expected(SourceText::FromBytes(bytes).View(), InputFormat::Csv)) << file;
    }
}

TEST(Convert, SpreadsheetExport) {
    // A "CSV UTF-8" export read with the options the help gives for it, against the window's writer.
    CliRun r = Convert("--charset detect --format quoted " + Fixture("sheet_utf8_bom.csv"));
    EXPECT_EQ(r.status, 0) << r.err;
    SourceText text;
    ASSERT_TRUE(ReadSourceFile(Fixture("sheet_utf8_bom.csv"), Charset::Utf8, text).ok());
    EXPECT_EQ(r.out, Expected(text.View(), InputFormat::Quoted));
    for (const std::string& cell : {std::string("<td align=\"right\">1,234,560</td>"), J("<td align=\"left\">東京都千代田区, 丸の内1-1</td>"),
                                   J("<td align=\"left\">2行の\r\n備考</td>"), J("<td align=\"left\">O\"Brien, Pat</td>"),
                                   J("<td align=\"left\">&#x20BB7;野家 前</td>"), J("<td align=\"left\">髙橋 花子</td>")}) {
        EXPECT_NE(r.out.find(cell), std::string::npos) << korvane::SjisToUtf8(cell);
    }
}

TEST(Convert, FieldLimitCountsTheConvertedBytes) {
    TempDir d;
    std::string emoji28;
    for (int i = 0; i < 28; ++i) emoji28 += "😀";  // 112 bytes of UTF-8, 252 as references
    WriteFile(d / "28.csv", emoji28 + "\n");
    WriteFile(d / "29.csv", emoji28 + "😀\n");
    EXPECT_EQ(Convert("--charset utf8 " + (d / "28.csv")).status, 0);
    CliRun r = Convert("--charset utf8 " + (d / "29.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvane-convert: " + (d / "29.csv") + "\n\nこのファイルは処理できません。\n");

    // A character the code page has only a look-alike for is a reference, and counts as one:
    // 250 bytes and a yen sign are 256 bytes, not the 251 of a backslash.
    WriteFile(d / "yen.csv", std::string(249, 'x') + "¥\n");
    WriteFile(d / "yen2.csv", std::string(250, 'x') + "¥\n");
    for (const char* charset : {"utf8", "detect"}) {
        r = Convert(std::string("--charset ") + charset + " " + (d / "yen.csv"));
        EXPECT_EQ(r.out, Expected(std::string(249, 'x') + "&#xA5;\n", InputFormat::Csv)) << charset;
        r = Convert(std::string("--charset ") + charset + " " + (d / "yen2.csv"));
        EXPECT_EQ(r.status, 1) << charset;
        EXPECT_EQ(r.out, "") << charset;
    }
    WriteFile(d / "nine.txt", "\xC2\xA5" "1,200\t\xE2\x80\xBE\t\xE2\x80\x94\n");
    r = Convert("--charset utf8 --format tab " + (d / "nine.txt"));
    EXPECT_EQ(r.out, Expected("&#xA5;1,200\t&#x203E;\t&#x2014;\n", InputFormat::Tab));
}

// The page options hold UTF-8 input to the limits of its code page text, counted as the plain
// page counts them: a CSV field with its blanks and quotes, a quoted field without its quotes,
// a character the code page lacks as its reference.
TEST(Convert, PageOptionsHoldUtf8InputToTheSameLimits) {
    TempDir d;
    std::string emoji28;
    for (int i = 0; i < 28; ++i) emoji28 += "😀";
    const struct {
        const char* name;
        std::string text;
        const char* format;
        bool fits;
    } cases[] = {
        {"quoted CSV field of 255 bytes", "a,\"" + std::string(253, 'x') + "\",b\n", "csv", true},
        {"quoted CSV field of 256 bytes", "a,\"" + std::string(254, 'x') + "\",b\n", "csv", false},
        {"CSV field with blanks, 255 bytes", "a,  " + std::string(251, 'x') + "  ,b\n", "csv", true},
        {"CSV field with blanks, 256 bytes", "a,  " + std::string(252, 'x') + "  ,b\n", "csv", false},
        {"quoted format, 255 bytes inside", "a,\"" + std::string(255, 'x') + "\",b\n", "quoted", true},
        {"quoted format, 256 bytes inside", "a,\"" + std::string(256, 'x') + "\",b\n", "quoted", false},
        {"references, 252 bytes", emoji28 + "\tb\n", "tab", true},
        {"references, 261 bytes", emoji28 + "😀\tb\n", "tab", false},
    };
    for (const auto& c : cases) {
        WriteFile(d / "in.csv", c.text);
        for (const char* options : {"--page-charset utf8", "--escape", "--page-charset utf8 --escape"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + options);
            const std::string args = std::string("--charset utf8 --format ") + c.format + " " + options + " ";
            CliRun r = Convert(args + (d / "in.csv"));
            EXPECT_EQ(r.status, c.fits ? 0 : 1) << r.err;
            EXPECT_EQ(r.out.empty(), !c.fits);
            r = Convert(args + "-o " + (d / "p.html") + " " + (d / "in.csv"));
            EXPECT_EQ(r.status, c.fits ? 0 : 1) << r.err;
            EXPECT_EQ(std::filesystem::exists(d / "p.html"), c.fits);
            std::filesystem::remove(d / "p.html");
        }
    }
    // A text whose code page text is too large is said to be so, before the field that is too
    // long: each emoji, four bytes of UTF-8, is nine bytes of reference there.
    std::string emoji1000;
    for (int i = 0; i < 1000; ++i) emoji1000 += "😀";
    {
        std::ofstream out(d / "large.csv", std::ios::binary);
        for (std::size_t k = 0; k <= korvane::kMaxSourceBytes / 9000; ++k) out << emoji1000;
    }
    for (const char* options : {"--page-charset utf8", "--escape"}) {
        CliRun r = Convert(std::string("--charset utf8 ") + options + " " + (d / "large.csv"));
        EXPECT_EQ(r.status, 1) << options;
        EXPECT_NE(r.err.find("このファイルは大きすぎて処理できません。"), std::string::npos) << options << ": " << r.err;
    }
}

TEST(Convert, StandardInputThatCannotBeReadWritesNothing) {
    TempDir d;
    WriteFile(d / "old.html", "precious");
    std::string cmd = std::string(KORVANE_CONVERT) + " -o " + (d / "old.html") + " - <" + d.Path() + " 2>" + (d / "err");
    int st = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 1);
    EXPECT_EQ(ReadFile(d / "err"), "korvane-convert: -: ファイルを読み込めません。\n");
    EXPECT_EQ(ReadFile(d / "old.html"), "precious");
    EXPECT_EQ(d.Entries(), 2u);  // old.html and err: no temporary left behind
}

TEST(Convert, DoubleDashAndDashOutput) {
    TempDir d;
    WriteFile(d / "-data.csv", "a,b\n");
    // After --, a name that begins with a dash is an input; -o - is standard output, no file "-".
    std::string cmd = "cd " + d.Path() + " && " + KORVANE_CONVERT + " -o - -- -data.csv >out.html";
    int st = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 0);
    EXPECT_EQ(ReadFile(d / "out.html"), Expected("a,b\n", InputFormat::Csv));
    EXPECT_EQ(d.Names(), (std::set<std::string>{"-data.csv", "out.html"}));
    EXPECT_EQ(Convert("-- --help").err, "korvane-convert: --help: 指定されたファイルまたはディレクトリがない\n");
}

TEST(Convert, FailureWritesNothingAndExitsOne) {
    TempDir d;
    WriteFile(d / "old.html", "precious");
    std::string wide(256, ',');
    WriteFile(d / "wide.csv", "a\n" + wide + "\n");
    CliRun r = Convert("-o " + (d / "old.html") + " " + (d / "wide.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korvane-convert: " + (d / "wide.csv") + "\n\nこのファイルは処理できません。\nカラム数がオーバーしました。\n");
    EXPECT_EQ(ReadFile(d / "old.html"), "precious");

    r = Convert(d / "missing.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korvane-convert: " + (d / "missing.csv") + ": 指定されたファイルまたはディレクトリがない\n");

    WriteFile(d / "ok.csv", "a\n");
    r = Convert("-o " + (d / "no/such/dir/out.html") + " " + (d / "ok.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("を作成できません。"), std::string::npos);
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(d / "")) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);  // old.html, wide.csv, ok.csv: no temporary left behind
}

TEST(Convert, UsageErrorsExitTwo) {
    for (const char* args : {"", "--format xls a.csv", "--border 31 a.csv", "--border -1 a.csv", "--border 1x a.csv",
                             "--page-bg red a.csv", "--page-bg '#12345' a.csv", "--align top a.csv", "--bogus a.csv",
                             "a.csv b.csv", "-o", "--format", "--format quoted2 a.csv", "--charset latin1 a.csv",
                             "-d", "-d /tmp -o x.html a.csv", "-d /tmp -", "-j 0 -d /tmp a.csv", "-j x -d /tmp a.csv",
                             "-j"}) {
        CliRun r = Convert(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("usage: korvane-convert"), std::string::npos) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    EXPECT_EQ(Convert("--help").status, 0);
}

// A pipe or a device named by its path is read as standard input is (the window alone refuses
// them); the page is the one the file gives.
TEST(Convert, PipesAndDevicesNamedByPathAreRead) {
    TempDir d;
    const std::string input = d.File("in.csv", J("品名,価格\n東京,1\n"));
    const std::string empty = d.File("empty.csv", "");
    const std::string program = std::string("'") + KORVANE_CONVERT + "'";
    auto SinglePage = [&](const std::string& file, const std::string& charset = "ansi") {
        EXPECT_EQ(korvane::test::RunConverter({"--charset", charset, "-o", d / "single.html", file}).status, 0);
        return ReadFile(d / "single.html");
    };
    struct Case {
        const char* what;
        std::string command;
        std::string page;
    } cases[] = {
        {"/dev/stdin from a pipe", "cat in.csv | " + program + " -o p.html /dev/stdin", SinglePage(input)},
        {"a process substitution", program + " --charset detect -o p.html <(cat in.csv)", SinglePage(input, "detect")},
        {"/dev/null", program + " -o p.html /dev/null", SinglePage(empty)},
    };
    const std::string folder = d.Path();
    korvane::test::ConverterOptions options;
    options.cwd = folder.c_str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korvane::test::ConverterRun r = korvane::test::RunProgram("/bin/bash", {"-c", c.command}, options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(d / "p.html"), c.page);
        std::filesystem::remove(d / "p.html");
    }
}

// A failure of the one input says the program's name and the input's, as GNU tools do, the
// name as it was given; a page that cannot be written is named in the message itself.
TEST(Convert, FailuresNameTheProgramAndTheInput) {
    TempDir d;
    d.File("wide.csv", "a\n" + std::string(256, ',') + "\n");
    d.File("ok.csv", "a\n");
    std::filesystem::create_directory(d / "folder");
    struct Case {
        const char* args;
        std::string err;
    } cases[] = {
        {"-o x.html nosuchfile.csv", "korvane-convert: nosuchfile.csv: 指定されたファイルまたはディレクトリがない\n"},
        {"-o x.html folder", "korvane-convert: folder: ファイルを読み込めません。\n"},
        {"- <folder", "korvane-convert: -: ファイルを読み込めません。\n"},
        {"\"$(printf 'a\\033b.csv')\"", "korvane-convert: 'a'$'\\033''b.csv': 指定されたファイルまたはディレクトリがない\n"},
        {"wide.csv", "korvane-convert: wide.csv\n\nこのファイルは処理できません。\nカラム数がオーバーしました。\n"},
        {"-o no/x.html ok.csv", "korvane-convert: ファイル \"no/x.html\" を作成できません。指定されたパスが見つかりません。\n"},
    };
    const std::string folder = d.Path();
    korvane::test::ConverterOptions options;
    options.cwd = folder.c_str();
    for (const Case& c : cases) {
        CliRun r = korvane::test::RunConverterShell(c.args, options);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// A workbook, a document, an image or an archive is refused by its first bytes, named with
// what to do, exit 1 and no page; text that only begins like one converts.
TEST(Convert, OtherKindsOfFileAreRefused) {
    TempDir d;
    d.File("book.xlsx", std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00", 10) + "[Content_Types].xml");
    d.File("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00", 10));
    d.File("scan.png", std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR", 16));
    d.File("late.png", std::string("abc\n\x89PNG\r\n\x1A\n\x00", 13));
    d.File("pk.csv", "PK,1\n");
    std::filesystem::create_directory(d / "out");
    const std::string office =
        "のファイルです。CSV やタブ区切りのテキストではないため、変換できません。"
        "表計算ソフトで開いて CSV 形式で保存し、そのファイルを変換してください。\n";
    const std::string image =
        "のファイルです。CSV やタブ区切りのテキストではないため、変換できません。"
        "表のデータを CSV 形式で保存し、そのファイルを変換してください。\n";
    const std::string program = std::string("'") + KORVANE_CONVERT + "'";
    struct Case {
        std::string command;
        int status;
        std::string err;
    } cases[] = {
        {program + " -o p.html book.xlsx", 1, "korvane-convert: book.xlsx: ZIP 形式 (.xlsx .ods .docx など)" + office},
        {program + " --charset detect --page-charset utf8 -o p.html old.xls", 1,
         "korvane-convert: old.xls: Office 97-2003 形式 (.xls .doc など)" + office},
        {program + " -o p.html - <scan.png", 1, "korvane-convert: -: PNG 画像" + image},
        // Standard input is looked at from where it stands.
        {program + " -o p.html - <late.png", 0, ""},
        {"(read -r line; exec " + program + " -o p.html -) <late.png", 1, "korvane-convert: -: PNG 画像" + image},
        {program + " -d out pk.csv book.xlsx", 1, "book.xlsx: ZIP 形式 (.xlsx .ods .docx など)" + office},
    };
    const std::string folder = d.Path();
    korvane::test::ConverterOptions options;
    options.cwd = folder.c_str();
    for (const Case& c : cases) {
        std::filesystem::remove(d / "p.html");
        CliRun r = korvane::test::RunProgram("/bin/bash", {"-c", c.command}, options);
        EXPECT_EQ(r.status, c.status) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
        EXPECT_EQ(std::filesystem::exists(d / "p.html"), c.status == 0) << c.command;
    }
    EXPECT_EQ(d.Names(), (std::set<std::string>{"book.xlsx", "old.xls", "scan.png", "late.png", "pk.csv", "out"}));
    EXPECT_EQ(ReadFile(d / "out/pk.html"), Expected("PK,1\n", InputFormat::Csv));
    EXPECT_FALSE(std::filesystem::exists(d / "out/book.html"));
}

// Without --charset, an input that --charset detect would read as UTF-8 or UTF-16 gets one
// warning that says so; the page and the exit status are those of --charset ansi.
TEST(Convert, UnicodeInputWithoutACharsetGetsAHint) {
    TempDir d;
    const std::string be = d.File("be.csv", std::string("\xFE\xFF\x00" "a\x00,\x00" "b\x00\r\x00\n", 12));
    auto hint = [](const std::string& name, const char* charset) {
        return "korvane-convert: " + name + ": 警告: " + charset +
               " のテキストのようですが、Shift_JIS として読みます。文字化けするときは --charset detect を付けて変換してください。\n";
    };
    struct Case {
        std::string args;
        std::string err;
    } cases[] = {
        {Fixture("sheet_utf8.csv"), hint(Fixture("sheet_utf8.csv"), "UTF-8")},
        {Fixture("sheet_utf8_bom.csv"), hint(Fixture("sheet_utf8_bom.csv"), "UTF-8")},
        {Fixture("utf16le_bom_japanese.csv"), hint(Fixture("utf16le_bom_japanese.csv"), "UTF-16")},
        {Fixture("utf16le_japanese.csv"), hint(Fixture("utf16le_japanese.csv"), "UTF-16")},
        {be, hint(be, "UTF-16")},
        {Fixture("sheet_sjis.csv"), ""},
        {Fixture("ascii.csv"), ""},
        // A charset given, even the default one, is what the user wants.
        {"--charset ansi " + Fixture("sheet_utf8.csv"), ""},
        {"--charset detect " + Fixture("sheet_utf8.csv"), ""},
        // Standard input without a charset is the clipboard's text.
        {"- <" + Fixture("sheet_utf8.csv"), ""},
    };
    for (const Case& c : cases) {
        CliRun r = Convert(c.args);
        EXPECT_EQ(r.err, c.err) << c.args;
        if (c.err.empty()) continue;
        CliRun ansi = Convert("--charset ansi " + c.args);
        EXPECT_EQ(r.status, ansi.status) << c.args;
        EXPECT_EQ(r.out, ansi.out) << c.args;
    }
    // A batch says it for each input, before any failure of it, and still exits 0.
    std::filesystem::create_directory(d / "out");
    d.File("u8.csv", "名前,値\n");
    d.File("sj.csv", J("名前,値\n"));
    CliRun r = Convert("-d " + (d / "out") + " " + (d / "sj.csv") + " " + (d / "u8.csv"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, hint(d / "u8.csv", "UTF-8").substr(std::string("korvane-convert: ").size()));
}

TEST(Convert, ZeroByteEndingTheTextIsSaidOnceWithItsLine) {
    // The classic page keeps the window's rule (the text ends at its first zero byte); the
    // converter says so once, naming the line, and the page and the exit status stay as they
    // were. Zero bytes that only pad the end say nothing; UTF-16 read as Shift_JIS is told the
    // option that reads it, once: by the charset's warning where that is given.
    TempDir d;
    const std::string zero(std::string("a,b\nc\0d,e\nf\n", 12));
    const std::string utf16(std::string("a\0,\0b\0\r\0\n\0c\0,\0d\0\r\0\n\0", 20));
    auto warning = [](const std::string& name, int line, bool utf16Text) {
        return "korvane-convert: " + name + ": 警告: " + std::to_string(line) + " 行目にゼロのバイトがあり、テキストはそこで終わります。" +
               (utf16Text ? "UTF-16 のテキストなら --charset detect を付けて変換してください。\n" : "それより後は変換されません。\n");
    };
    const std::string in = d.File("in.csv", zero);
    const std::string third = d.File("third.csv", std::string("a\nb\nc\0d\n", 8));
    const std::string padded = d.File("padded.csv", std::string("a,b\nc,d\n\0\0\0", 11));
    const std::string wide = d.File("wide.csv", utf16);
    const std::string clean = d.File("clean.csv", "a,b\nc\n");
    struct Case {
        std::string args;
        std::string err;
        std::string same;  // the input whose page this one's is
    } cases[] = {
        {in, warning(in, 2, false), clean},
        {"--charset utf8 " + in, warning(in, 2, false), "--charset utf8 " + clean},
        {"--escape --page-charset utf8 " + in, warning(in, 2, false), "--escape --page-charset utf8 " + clean},
        {"- < " + in, warning("-", 2, false), clean},
        {third, warning(third, 3, false), ""},
        {padded, "", ""},
        {"--charset ansi " + wide, warning(wide, 1, true), ""},
        {"--charset auto --format tab " + padded, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = Convert(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        if (!c.same.empty()) {
            EXPECT_EQ(r.out, Convert(c.same).out);
        }
    }
    // Without a charset, UTF-16 gets the charset's warning alone.
    const CliRun r = Convert(wide);
    EXPECT_EQ(r.err, "korvane-convert: " + wide +
                         ": 警告: UTF-16 のテキストのようですが、Shift_JIS として読みます。文字化けするときは --charset detect を付けて変換してください。\n");
    // The HTML5 page converts the rest and says nothing.
    EXPECT_EQ(Convert("--page html5 " + in).err, "");
}
