// Faults nothing may be lost to: a page write that fails midway, an input that is gone, is no
// file or changes after the read, and an input of several hundred megabytes that must fail fast
// and give its memory back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/AddressSanitizer.h"
#include "support/ConverterRun.h"
#include "support/ExpectedPage.h"
#include "support/TestUtil.h"
#include "core/convert/CommandLineConversion.h"
#include "core/page/HtmlWriter.h"
#include "core/intake/CellTable.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/WholeSource.h"
#include "core/text/Messages.h"

#ifdef KORVANE_ASAN
// From the sanitizer runtime (gcc ships no header for it): empties the quarantine and returns
// free memory to the system.
extern "C" void __sanitizer_purge_allocator();
#endif

using namespace korvane;
using korvane::test::TempDir;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::WriteFile;

namespace {


using ChildRun = korvane::test::ConverterRun;

// Runs korvane-convert with `args`. With `fileSizeLimit`, every file it writes may grow to that
// many bytes only, as under "ulimit -f": the system sends SIGXFSZ at the first write beyond,
// which ends the converter unless it ignores the signal and takes the write's EFBIG.
// `stdoutPath` replaces the captured standard output.
ChildRun Convert(const std::vector<std::string>& args, std::optional<rlim_t> fileSizeLimit = {},
                 const char* stdoutPath = nullptr) {
    korvane::test::ConverterOptions options;
    if (fileSizeLimit) options.fileSizeLimit = *fileSizeLimit;
    options.stdoutPath = stdoutPath;
    return korvane::test::RunConverter(args, options);
}

std::string Page(std::string_view source, InputFormat format = InputFormat::Csv) {
    return korvane::test::ExpectedPage(source, format);
}

// Resident memory of this process, in megabytes.
long ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

// What the allocator keeps of freed memory is given back, as far as it gives anything back: the
// address sanitizer holds freed blocks in quarantine otherwise.
void SettleAllocator() {
#ifdef KORVANE_ASAN
    __sanitizer_purge_allocator();
#endif
}

}  // namespace

TEST(Fault, PageWriteFailingMidwayKeepsTheOldPage) {
    TempDir d;
    // 3000 lines of 20 cells: a page of about 2.3 MB, more than one 1 MB chunk of the writer.
    std::string line;
    for (int c = 0; c < 20; ++c) line += c ? ",abcdefghij" : "abcdefghij";
    std::string source;
    for (int r = 0; r < 3000; ++r) source += line + "\r\n";
    WriteFile(d / "in.csv", source);
    const std::string page = d / "page.html";
    const std::string old = "<html>the page saved yesterday</html>\r\n";
    const std::string expectedPage = Page(source);
    ASSERT_GT(expectedPage.size(), (1u << 20) + 8192);

    struct Case {
        const char* what;
        std::optional<rlim_t> limit;
    } cases[] = {
        {"no room at all", 0},
        {"room for the head only", 600},
        {"the second chunk fails", (1u << 20) + 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(page, old);
        ::chmod(page.c_str(), 0640);
        ChildRun r = Convert({"-o", page, d / "in.csv"}, c.limit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "korvane-convert: ファイル \"" + page + "\" を作成できません。ファイルが大きすぎます。\n");
        EXPECT_EQ(ReadFile(page), old);
        struct stat st {};
        ASSERT_EQ(::stat(page.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(d.Names(), (std::set<std::string>{"in.csv", "page.html"})) << "a temporary page was left";
    }

    // The same run with room enough replaces the page and keeps its permissions.
    ChildRun r = Convert({"-o", page, d / "in.csv"}, rlim_t{16u << 20});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(page), expectedPage);
    struct stat st {};
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(d.Names(), (std::set<std::string>{"in.csv", "page.html"}));
}

TEST(Fault, FullStandardOutputIsAFailure) {
    TempDir d;
    WriteFile(d / "in.csv", "a,b\n");
    ChildRun r = Convert({d / "in.csv"}, {}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvane-convert: ファイル \"-\" を作成できません。ディスクに十分な空き領域がありません。\n");
}

TEST(Fault, InputGoneOrNoFileLeavesTheOldPage) {
    TempDir d;
    const std::string page = d / "page.html";
    const std::string old = "<html>kept</html>\r\n";
    // Chosen in the file dialog, then deleted by another program before it is read.
    WriteFile(d / "gone.csv", "a,b\n");
    std::filesystem::remove(d / "gone.csv");
    std::filesystem::create_directory(d / "folder.csv");

    struct Case {
        std::string input;
        std::string message;
    } cases[] = {
        {d / "gone.csv", "指定されたファイルまたはディレクトリがない"},
        {d / "folder.csv", "ファイルを読み込めません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        WriteFile(page, old);
        ChildRun r = Convert({"-o", page, c.input});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "korvane-convert: " + c.input + ": " + c.message + "\n");
        EXPECT_EQ(ReadFile(page), old);
        EXPECT_EQ(d.Names(), (std::set<std::string>{"folder.csv", "page.html"}));

        SourceText text;
        Outcome read = ReadSourceFile(c.input, Charset::Ansi, text);
        EXPECT_FALSE(read.ok());
        EXPECT_EQ(Say(read), J(c.message.c_str()));
        EXPECT_FALSE(text.Exists());
    }
}

TEST(Fault, InputRewrittenAfterTheReadKeepsItsText) {
    // Another program truncates and rewrites the file while the run still works on its text.
    TempDir d;
    const std::string path = d / "in.csv";
    std::string content;
    for (int r = 0; r < 2000; ++r) content += "aaaa,bbbb\r\n";
    WriteFile(path, content);
    SourceText source;
    ASSERT_TRUE(ReadSourceFile(path, Charset::Ansi, source).ok());
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    WriteFile(path, "x\n");
    EXPECT_EQ(source.View(), content);
    CellTable table;
    EXPECT_TRUE(SplitSourceText(source.View(), InputFormat::Csv, path, table).ok());
    EXPECT_EQ(table.RowCount, 2000);
}

TEST(Fault, HugeFileFailsOnItsLimitAndGivesItsMemoryBack) {
    TempDir d;
    const std::string path = d / "huge.csv";
    // 5000 lines of 40 fields of 200 bytes (40 MB of cells), the row limit's line among them,
    // then zero bytes up to 400 MB: a sparse file, so the test writes little to the disk.
    {
        std::string field(200, 'x');
        std::string line;
        for (int c = 0; c < 40; ++c) line += (c ? "," : "") + field;
        line += "\r\n";
        std::ofstream out(path, std::ios::binary);
        for (int r = 0; r < 5001; ++r) out << line;
    }
    constexpr off_t kSize = 400l << 20;
    ASSERT_EQ(::truncate(path.c_str(), kSize), 0);

    SettleAllocator();
    const long before = ResidentMegabytes();
    const auto start = std::chrono::steady_clock::now();
    SourceText source;
    ASSERT_TRUE(ReadSourceFile(path, Charset::Ansi, source).ok());
    CellTable table;
    Outcome split = SplitSourceText(source.View(), InputFormat::Csv, path, table);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(split.ok());
    EXPECT_EQ(Say(split), path + J("\n\nこのファイルは処理できません。\nレコード行数がオーバーしました。"));
    EXPECT_EQ(table.RowCount, 5000);
    EXPECT_EQ(table.ColumnCount, 40);
    EXPECT_LT(seconds, 20.0) << "reading and splitting took too long";

    // The end of the run: both live on (in the window they do), emptied.
    table.ClearCellTable();
    source.Release();
    SettleAllocator();
    const long after = ResidentMegabytes();
    EXPECT_LT(after - before, 30) << "resident memory before " << before << " MB, after " << after << " MB";

    // The converter stops at the same limit before it writes anything.
    const std::string page = d / "page.html";
    WriteFile(page, "old");
    ChildRun r = Convert({"-o", page, path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvane-convert: " + path + "\n\nこのファイルは処理できません。\nレコード行数がオーバーしました。\n");
    EXPECT_EQ(ReadFile(page), "old");
    EXPECT_EQ(d.Names(), (std::set<std::string>{"huge.csv", "page.html"}));
}
