// korvane-convert: the page bytes against the in-memory writer, options, failures and usage.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/TestUtil.h"
#include "core/convert/Conversion.h"
#include "core/page/HtmlWriter.h"

using namespace korvane;
using korvane::test::TempDir;
using korvane::test::Fixture;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::WriteFile;

namespace {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the converter through the shell; `args` is shell text.
CliRun Convert(const std::string& args, const std::string& stdinText = "") {
    std::string dir = std::filesystem::temp_directory_path() / ("korvane-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    WriteFile(dir + "/in", stdinText);
    std::string cmd = std::string(KORVANE_CONVERT) + " " + args + " <" + dir + "/in >" + dir + "/out 2>" + dir + "/err";
    int st = std::system(cmd.c_str());
    CliRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadFile(dir + "/out"), ReadFile(dir + "/err")};
    std::filesystem::remove_all(dir);
    return r;
}

// What the window would hold after the same conversion.
std::string Expected(std::string_view source, InputFormat format, const TableFormat& f = TableFormat::Defaults()) {
    CellTable t;
    EXPECT_TRUE(SplitSourceText(source, format, "", t).ok());
    return BuildHtmlDocument(t, f, LineEnds::CrLf);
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
    EXPECT_EQ(r.out, Expected(J("名前,?\n"), InputFormat::Csv));

    r = Convert("--charset utf8 -", std::string("a,b\0ignored", 11));  // standard input ignores --charset
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Expected("a,b\n", InputFormat::Csv));
}

TEST(Convert, FailureWritesNothingAndExitsOne) {
    TempDir d;
    WriteFile(d / "old.html", "precious");
    std::string wide(256, ',');
    WriteFile(d / "wide.csv", "a\n" + wide + "\n");
    CliRun r = Convert("-o " + (d / "old.html") + " " + (d / "wide.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, (d / "wide.csv") + "\n\nこのファイルは処理できません。\nカラム数がオーバーしました。\n");
    EXPECT_EQ(ReadFile(d / "old.html"), "precious");

    r = Convert(d / "missing.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "指定されたファイルまたはディレクトリがない\n");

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
                             "a.csv b.csv", "-o"}) {
        CliRun r = Convert(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("usage: korvane-convert"), std::string::npos) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    EXPECT_EQ(Convert("--help").status, 0);
}
