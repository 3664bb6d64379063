// The check on the command line: its options, the report's text and JSON forms, the grouping of
// many findings, hostile cells, the exit status, the language, and a batch's order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CheckReport.h"
#include "cli/Options.h"
#include "support/ConverterRun.h"

namespace korvane::cli {
namespace {

using korvane::test::ConverterOptions;
using korvane::test::RunConverter;

// The static is filled by its initialiser on the first call, so the tests in one process share a
// single folder and later calls only return its name.
const std::string& Scratch() {
    static const std::string dir = [] {
        // mkdtemp writes the chosen name over the X's, so it needs a writable array, not a pointer
        // to a literal.
        char name[] = "/tmp/korvane-check-XXXXXX";
        return std::string(::mkdtemp(name));
    }();
    return dir;
}

std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Scratch() + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a converter run reads it. Binary mode keeps the bytes as given, and a file of
    // the same name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Runs the converter in the scratch folder with no language chosen but `language`.
korvane::test::ConverterRun RunIn(const std::vector<std::string>& args, const std::string& language = "") {
    ConverterOptions options;
    options.cwd = Scratch().c_str();
    // The first three variables take precedence over LANG when messages are chosen, and an empty
    // one counts as unset. Emptying them leaves LANG alone to decide, whatever the tests' own
    // environment holds.
    options.environment = {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=" + language};
    return RunConverter(args, options);
}

TEST(CheckOptions, ParsedAndRefused) {
    CommandLine line = ParseArguments({"--check", "a.csv"});
    ASSERT_EQ(line.action, CommandAction::Convert);
    EXPECT_TRUE(line.options.request.check);
    // With no output named, --check asks for the report alone; the -o in the next command line
    // turns this off.
    EXPECT_TRUE(line.options.request.checkOnly);
    EXPECT_EQ(line.options.request.page, PageKind::Html5);
    EXPECT_EQ(line.options.request.checkLevel, 3);

    line = ParseArguments({"--check", "--check-level", "2", "--check-format", "json", "-o", "a.html", "a.csv"});
    ASSERT_EQ(line.action, CommandAction::Convert);
    EXPECT_FALSE(line.options.request.checkOnly);
    EXPECT_EQ(line.options.request.checkLevel, 2);
    EXPECT_TRUE(line.options.checkJson);

    // Each row needs at least three arguments, because the failure message below prints the second
    // and third.
    const std::vector<std::vector<std::string>> refused{
        {"--check-level", "2", "a.csv"},             // without --check
        {"--check", "--check-level", "4", "a.csv"},  // no such level
        {"--check", "--check-format", "xml", "a.csv"},
        {"--check", "--page", "classic", "a.csv"},
        {"--check", "-o", "-", "a.csv"},  // the report takes standard output
    };
    for (const auto& args : refused) EXPECT_EQ(ParseArguments(args).action, CommandAction::UsageError) << args[1] << " " << args[2];
}

TEST(CheckReport, GroupsManyOfAKindAndEscapesCells) {
    // The lookup hands each text back untranslated, so the expected strings don't depend on the
    // language of the run.
    const CheckTexts texts([](const char* text) { return text; });
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    {
        // The inner block ends the report's life before its stream is closed.
        CheckReport report("t.csv", CheckFormat::Text, texts, out);
        for (int i = 0; i < 1209; ++i) report.Add({CheckNote::DecoratedNumber, 2 + i, 3, "1,200", {}});
        // A cell that would drive the terminal is shown by its codes.
        report.Add({CheckNote::EdgeBlanks, 5, 1, " \x1b]0;pwned\x07\n", {}});
        report.Finish();
        EXPECT_TRUE(report.Found());
    }
    // open_memstream sets the buffer and size reliably only after a flush or close, so both are
    // read after this. The buffer is malloc'ed and must be freed here.
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("t.csv:6:3: L2-01: "), std::string::npos);
    // The folding line also begins with t.csv:7:3: L2-01, so the search includes the first words
    // of the ordinary message to tell the two apart.
    EXPECT_EQ(text.find("t.csv:7:3: L2-01: a number"), std::string::npos);
    EXPECT_NE(text.find("t.csv:7:3: L2-01: ... and 1,204 more of this kind in column 3\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("\\x1B]0;pwned\\x07\\n"), std::string::npos);
    // 1,209 numbers and one blank-edged cell make 1,210. The rules are listed by code, not in the
    // order they were added: L2-01 came first.
    EXPECT_NE(text.find("t.csv: 1,210 findings, 0 notices (L1-06 1, L2-01 1,209)\n"), std::string::npos) << text;
}

TEST(CheckReport, JsonListsEveryFinding) {
    const CheckTexts texts([](const char* text) { return text; });
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    {
        // The quote in the file name must come out escaped in every JSON object.
        CheckReport report("a\"b.csv", CheckFormat::Json, texts, out);
        for (int i = 0; i < 20; ++i) report.Add({CheckNote::StatisticalSymbol, 2 + i, 2, "x", "x"});
        // Line and column 0 mean the note belongs to no cell; JSON gives them as null.
        report.Add({CheckNote::Encoding, 0, 0, {}, "Shift_JIS"});
        report.Finish();
        EXPECT_FALSE(report.Found());  // notices only
    }
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // Twenty symbols, one encoding note and the summary give 22 lines: JSON doesn't fold repeated
    // findings as the text form does.
    EXPECT_EQ(lines, 22);
    EXPECT_NE(text.find("{\"file\":\"a\\\"b.csv\",\"rule\":\"L3-03\",\"level\":3,\"line\":2,\"column\":2,\"text\":\"x\","
                        "\"notice\":true,\"message\":\"the symbol x in a number column; state its definition with the table\"}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"line\":null,\"column\":null"), std::string::npos);
    EXPECT_NE(text.find("{\"file\":\"a\\\"b.csv\",\"summary\":true,\"findings\":0,\"notices\":21,\"rules\":{\"L3-03\":20,\"L3-08\":1}}\n"),
              std::string::npos)
        << text;
}

// The built program: Japanese unless the language is English; exit 1 for findings, 0 for none
// at the level asked, 2 for a usage error; a failure keeps its message; a batch in order.
TEST(CheckProgram, StatusLanguageAndBatch) {
    Write("ng.csv", "人口統計\n地域,人口\n札幌,\"1,200\"\n");
    Write("ok.csv", "地域,人口\n札幌,1200\n");
    const std::vector<std::string> common{"--check", "--charset", "detect", "--format", "quoted"};
    // Copies the common options on every call, so the arguments of one run never pile up in the
    // next.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    auto run = RunIn(with({"ng.csv"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("ng.csv:1:1: L1-04: 項目名の上に表題があります"), std::string::npos) << run.out;
    // The three findings are L1-04, L2-01 and L3-01. L3-08 is the notice, listed among the rules
    // but counted apart.
    EXPECT_NE(run.out.find("ng.csv: 指摘 3 件、注記 1 件 (L1-04 1, L2-01 1, L3-01 1, L3-08 1)\n"), std::string::npos) << run.out;
    run = RunIn(with({"ng.csv"}), "en_US.UTF-8");
    EXPECT_NE(run.out.find("ng.csv:1:1: L1-04: a title above the header"), std::string::npos) << run.out;

    EXPECT_EQ(RunIn(with({"ok.csv"})).status, 0);
    EXPECT_EQ(RunIn(with({"--check-level", "1", "--check-format", "json", "ok.csv"})).status, 0);
    EXPECT_EQ(RunIn(with({"--check-level", "9", "ok.csv"})).status, 2);
    run = RunIn(with({"missing.csv"}));
    // A file that can't be read gives the same status as findings, so the error output has to tell
    // them apart.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.csv"), std::string::npos);

    // Several tables checked without pages need no folder: each is reported in turn, a missing
    // one with its own failure, and nothing is written.
    run = RunIn(with({"ok.csv", "ng.csv", "missing.csv", "ok.csv"}));
    EXPECT_EQ(run.status, 1);
    // The blank after the colon matters: a finding's line has its line number there, so this
    // matches the summary.
    const std::size_t okSummary = run.out.find("ok.csv: ");
    const std::size_t ngSummary = run.out.find("ng.csv: 指摘 3 件");
    ASSERT_NE(okSummary, std::string::npos) << run.out;
    ASSERT_NE(ngSummary, std::string::npos) << run.out;
    EXPECT_LT(okSummary, ngSummary);
    // Searching on from the second table's summary finds the repeated input's own report, which
    // also shows that the missing file did not stop the batch.
    EXPECT_NE(run.out.find("ok.csv: ", ngSummary), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("missing.csv"), std::string::npos) << run.err;
    EXPECT_EQ(RunIn(with({"ok.csv", "ok.csv"})).status, 0);
    EXPECT_EQ(RunIn({"ok.csv", "ng.csv"}).status, 2);  // pages of several INPUTs need -d

    // With -o the page comes too.
    run = RunIn(with({"-o", "ng.html", "ng.csv"}));
    EXPECT_EQ(run.status, 1);
    // The output name is relative, so the page lands in the converter's working folder. Findings
    // set the status to 1 but don't hold the page back.
    EXPECT_TRUE(std::filesystem::file_size(Scratch() + "/ng.html") > 0);

    // A batch reports in the inputs' order, whatever finishes first.
    std::vector<std::string> inputs;
    // Odd inputs get 20,000 rows and even ones a single row, so with four jobs a short table can
    // finish well before the long one ahead of it.
    for (int i = 0; i < 12; ++i) {
        std::string big = "地域,人口\n";
        for (int r = 0; r < (i % 2 ? 20000 : 1); ++r) big += "札幌,\"1,200\"\n";
        inputs.push_back("in" + std::to_string(i) + ".csv");
        Write(inputs.back(), big);
    }
    std::filesystem::create_directory(Scratch() + "/pages");
    std::vector<std::string> args = with({"--check-format", "json", "-j", "4", "-d", "pages"});
    args.insert(args.end(), inputs.begin(), inputs.end());
    run = RunIn(args);
    EXPECT_EQ(run.status, 1);
    std::size_t at = 0;
    for (const std::string& input : inputs) {
        // Each search starts at the previous input's summary, so a summary printed too early is
        // not found and the test fails.
        const std::size_t summary = run.out.find("{\"file\":\"" + input + "\",\"summary\"", at);
        ASSERT_NE(summary, std::string::npos) << input;
        // A finding after its own file's summary would mean that the reports of two inputs were
        // interleaved.
        EXPECT_EQ(run.out.find("{\"file\":\"" + input + "\",\"rule\"", summary), std::string::npos) << input;
        at = summary;
    }
}

}  // namespace
}  // namespace korvane::cli
