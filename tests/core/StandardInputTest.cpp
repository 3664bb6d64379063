// Standard input, output and error as the converter finds them at start: closed descriptors, and
// standard input that gives nothing for longer than --pipe-wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConverterRun.h"
#include "support/TestUtil.h"

using korvane::test::ReadFile;
using korvane::test::RunConverterShell;
using korvane::test::RunProgram;
using korvane::test::TempDir;

namespace {

const std::string kCannotReadStdin = "korvane-convert: -: ファイルを読み込めません。";

// The converter run through the shell with `redirections` after its arguments.
korvane::test::ConverterRun RunWith(const std::string& args, const std::string& redirections) {
    return RunConverterShell(args + " " + redirections);
}

}  // namespace

TEST(StandardDescriptors, ClosedStandardInputIsNoEmptyText) {
    // Started without standard input, "-" is refused as unreadable, for every page kind and
    // charset, to a page (the old one stays) and to standard output (nothing written). No
    // scratch file of the run may be taken for standard input because it has descriptor 0.
    TempDir d;
    const std::string page = d / "page.html";
    const char* kinds[] = {
        "", "--charset utf8", "--charset unicode", "--charset detect", "--charset auto", "--escape",
        "--page-charset utf8", "--page html5", "--page html5 --charset utf8", "--page html5 --format quoted-tab",
        "--page html5 --charset detect", "--page html5 --charset unicode",
    };
    for (const char* kind : kinds) {
        for (const bool toStdout : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (toStdout ? " to standard output" : " to a page"));
            korvane::test::WriteFile(page, "old page");
            const std::string args = std::string(kind) + (toStdout ? "" : " -o '" + page + "'") + " -";
            const korvane::test::ConverterRun r = RunWith(args, "<&-");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, kCannotReadStdin + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(ReadFile(page), "old page");
            EXPECT_EQ(d.Entries(), 1u);
        }
    }
    // With standard input there, the same text converts.
    const korvane::test::ConverterRun r = RunConverterShell("--page html5 --no-header - <<'END'\na,b\nEND");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<td>a</td>"), std::string::npos) << r.out;
}

TEST(StandardDescriptors, ClosedOutputAndErrorTakeNoFileOfTheRun) {
    // Without standard output or error the page (and its temporary, and the input) never take
    // descriptor 1 or 2: the page is the page, and a message goes nowhere rather than into it.
    TempDir d;
    const std::string input = d.File("in.csv", "a,b\nc,d\n");
    const std::string page = d / "page.html";
    const korvane::test::ConverterRun expected = RunConverterShell("--page html5 '" + input + "'");
    ASSERT_EQ(expected.status, 0);
    for (const char* closed : {">&-", "2>&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closed);
        for (const char* kind : {"--page html5", "--charset utf8", ""}) {
            SCOPED_TRACE(kind);
            korvane::test::WriteFile(page, "old page");
            const korvane::test::ConverterRun r =
                RunWith(std::string(kind) + " -o '" + page + "' '" + input + "'", closed);
            EXPECT_EQ(r.status, 0);
            const korvane::test::ConverterRun same = RunConverterShell(std::string(kind) + " '" + input + "'");
            EXPECT_EQ(ReadFile(page), same.out);
        }
        // To standard output that is not there: written to nothing, the run does not fail on it,
        // and no file of the run receives the page.
        const korvane::test::ConverterRun r = RunWith("--page html5 '" + input + "'", closed);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(d.Entries(), 2u);
    }
}

TEST(StandardDescriptors, PipeWaitBoundsStandardInput) {
    // --pipe-wait holds for standard input as for a pipe named by its path: a writer that says
    // nothing for longer fails the run with exit 1, the old page kept, nothing on standard output.
    // (The writer is a sleep in the background that holds the pipe open, so that only the
    // converter is waited for.)
    TempDir d;
    const std::string page = d / "page.html";
    for (const char* kind : {"--page html5", "--page html5 --charset utf8", "--page html5 --charset detect", "",
                             "--charset utf8", "--charset detect"}) {
        for (const bool toStdout : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (toStdout ? " to standard output" : " to a page"));
            korvane::test::WriteFile(page, "old page");
            const std::string command = std::string("{ sleep 3 2>/dev/null & } | exec '") + KORVANE_CONVERT + "' --pipe-wait 1 " + kind +
                                        (toStdout ? "" : " -o '" + page + "'") + " -";
            const korvane::test::ConverterRun r = RunProgram("/bin/sh", {"-c", command});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "korvane-convert: -: 入力からデータが届かないため、読み込みを中止しました。\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(ReadFile(page), "old page");
        }
    }
    // A writer that keeps giving within the bound is read to its end.
    const std::string command = std::string("(printf 'a,b\\n'; sleep 0.3; printf 'c,d\\n') | exec '") + KORVANE_CONVERT +
                                "' --pipe-wait 2 --page html5 -";
    const korvane::test::ConverterRun r = RunProgram("/bin/sh", {"-c", command});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<td>c</td>"), std::string::npos) << r.out;
}
