// korvane-convert batches: pages named after their inputs, failures named and in order, -j, the progress line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "support/ConverterRun.h"
#include "support/TestUtil.h"
#include "core/convert/CommandLineConversion.h"

using namespace korvane;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::TempDir;

namespace {

// Runs the converter in the folder `cwd` with `args` (shell text).
using CliResult = korvane::test::ConverterRun;

CliResult Convert(const TempDir& cwd, const std::string& args) {
    const std::string folder = cwd.Path();
    korvane::test::ConverterOptions options;
    options.cwd = folder.c_str();
    return korvane::test::RunConverterShell(args, options);
}

// The page one conversion of `input` writes, as `-o` gives it.
std::string SinglePage(const std::string& input, const std::string& options = "") {
    TempDir d;
    std::string cmd = std::string(KORVANE_CONVERT) + " " + options + " -o " + (d / "p.html") + " " + input;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << input;
    return ReadFile(d / "p.html");
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files[e.path().filename().string()] = ReadFile(e.path().string());
    return files;
}

// The lines a terminal shows after `screen`: a CR returns to the start of the line, other bytes
// overwrite what is there; blanks at the ends of lines are not shown.
std::vector<std::string> Visible(const std::string& screen) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (char c : screen) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) line[column] = c;
            else line.push_back(c);
            ++column;
        }
    }
    for (auto& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

}  // namespace

TEST(Batch, FailedInputsAreNamedAndTheOthersConverted) {
    TempDir d;
    d.File("list.csv", J("品名,価格\n東京,1\n"));
    d.File("archive.tar.csv", "a,b\n");
    d.File(".hidden", "h\n");
    d.File("noext", "n\n");
    d.File("wide.csv", std::string(300, ',') + "\n");
    std::filesystem::create_directory(d / "pages");
    CliResult r = Convert(d, "-j 1 -d pages list.csv missing.csv archive.tar.csv wide.csv .hidden noext");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "missing.csv: 指定されたファイルまたはディレクトリがない\n"
                     "wide.csv\n\nこのファイルは処理できません。\nカラム数がオーバーしました。\n");
    auto pages = Contents(d / "pages");
    EXPECT_EQ(pages.size(), 4u);  // no page and no temporary for the failed inputs
    for (const char* name : {"list", "archive.tar", ".hidden", "noext"}) {
        std::string input = name == std::string("list") || name == std::string("archive.tar") ? std::string(name) + ".csv" : name;
        EXPECT_EQ(pages[std::string(name) + ".html"], SinglePage(d / input)) << name;
    }

    // All good: exit 0, nothing said.
    r = Convert(d, "-d pages/ list.csv noext");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Batch, ParallelJobsWriteWhatOneJobWrites) {
    TempDir d;
    std::string inputs;
    for (int i = 0; i < 24; ++i) {
        std::string name = "in" + std::to_string(i) + ".csv";
        std::string text;
        for (int line = 0; line <= i * 40; ++line) text += "\"" + std::to_string(line) + ",x\"," + J("値") + std::to_string(i) + "\n";
        if (i % 7 == 3) text = std::string(300, 'y') + "\n";  // fails: a field over the limit
        d.File(name, text);
        inputs += " " + name;
    }
    inputs += " gone.csv";
    std::map<std::string, std::string> first;
    std::string firstErr;
    for (const char* jobs : {"1", "2", "5"}) {
        std::filesystem::create_directory(d / jobs);
        CliResult r = Convert(d, std::string("--format quoted -j ") + jobs + " -d " + jobs + inputs);
        EXPECT_EQ(r.status, 1) << jobs;
        auto pages = Contents(d / jobs);
        if (first.empty()) {
            first = pages;
            firstErr = r.err;
            EXPECT_EQ(pages.size(), 21u);
            EXPECT_EQ(pages["in23.html"], SinglePage(d / "in23.csv", "--format quoted"));
        } else {
            EXPECT_EQ(pages, first) << jobs;
            EXPECT_EQ(r.err, firstErr) << jobs;  // the failures in the order of the inputs
        }
    }
}

TEST(Batch, OneFolderProblemIsSaidOnce) {
    TempDir d;
    d.File("a.csv", "a\n");
    d.File("sub/a.txt", "");
    std::filesystem::create_directory(d / "sub");
    d.File("sub/a.txt", "b\n");
    std::filesystem::create_directory(d / "out");
    // Two inputs with one page name: the later one fails, whatever finishes first.
    CliResult r = Convert(d, "-d out a.csv sub/a.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sub/a.txt: ページ out/a.html は a.csv のページと同じファイルになるため、変換しません。\n");
    EXPECT_EQ(ReadFile(d / "out/a.html"), SinglePage(d / "a.csv"));

    // A file where the folder or one above it would be: nothing is converted.
    r = Convert(d, "-d a.csv sub/a.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "a.csv: パスの一部がフォルダーではありません。\n");
    r = Convert(d, "-d a.csv/deeper sub/a.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "a.csv/deeper: パスの一部がフォルダーではありません。\n");
    EXPECT_EQ(ReadFile(d / "a.csv"), "a\n");
}

// A folder that is not there is made with its parents, as mkdir -p makes it, with the mode the
// umask leaves; one made meanwhile, or given with a trailing slash or "..", is taken as it is.
TEST(Batch, MissingFolderIsMadeWithItsParents) {
    TempDir d;
    d.File("a.csv", "a\n");
    const std::string folder = d.Path();
    korvane::test::ConverterOptions umask027;
    umask027.cwd = folder.c_str();
    umask027.inChild = [] {
        ::umask(027);
        return true;
    };
    CliResult r = korvane::test::RunConverterShell("-d new/deeper/pages/ a.csv", umask027);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(d / "new/deeper/pages/a.html"), SinglePage(d / "a.csv"));
    struct stat st {};
    ASSERT_EQ(::stat((d / "new/deeper").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    r = Convert(d, "-d other/../new//again a.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(d / "new/again/a.html"));
    // A folder this user may not make: said once, nothing converted.
    if (::geteuid() != 0) {
        ::chmod((d / "new").c_str(), 0500);
        r = Convert(d, "-d new/locked/pages a.csv");
        ::chmod((d / "new").c_str(), 0700);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("new/locked/pages: ", 0), 0u) << r.err;
    }
}

// Names in messages are the bytes the user gave, not their code page look-alikes, and control
// bytes in them are shown, never sent to the terminal.
TEST(Batch, MessagesNameInputsAsGiven) {
    TempDir d;
    std::filesystem::create_directory(d / "out");
    const std::string wide = std::string(256, 'x') + "\n";
    d.File("데이터.csv", wide);
    d.File("café.csv", wide);
    CliResult r = Convert(d, "-d out 데이터.csv café.csv gone.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "데이터.csv\n\nこのファイルは処理できません。\n"
                     "café.csv\n\nこのファイルは処理できません。\n"
                     "gone.csv: 指定されたファイルまたはディレクトリがない\n");
    r = Convert(d, "-o out/x.html café.csv");
    EXPECT_EQ(r.err, "korvane-convert: café.csv\n\nこのファイルは処理できません。\n");
    d.File("ok.csv", "a\n");
    r = Convert(d, "-o out/ü/x.html ok.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"out/ü/x.html\""), std::string::npos) << r.err;

    const std::string control = "e\x1b[2J\n'.csv";
    d.File(control, wide);
    korvane::test::ConverterOptions in;
    const std::string folder = d.Path();
    in.cwd = folder.c_str();
    r = korvane::test::RunConverter({"-d", "out", control, "gone\x7f.csv"}, in);
    EXPECT_EQ(r.err, "'e'$'\\033''[2J'$'\\n'''\\''.csv'\n\nこのファイルは処理できません。\n"
                     "'gone'$'\\177''.csv': 指定されたファイルまたはディレクトリがない\n");
}

TEST(Batch, ProgressLineOnlyOnATerminal) {
    TempDir d;
    d.File("a.csv", "a\n");
    d.File("b.csv", "b\n");
    std::filesystem::create_directory(d / "out");
    // Not a terminal: the standard error of the other tests holds only failures. On a terminal:
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chdir(d.Path().c_str()) != 0) ::_exit(3);
        ::execl(KORVANE_CONVERT, "korvane-convert", "-d", "out", "a.csv", "missing\x1b[2J.csv", "b.csv", static_cast<char*>(nullptr));
        ::_exit(4);
    }
    std::string screen;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) screen.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO once the child has closed the terminal
    }
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(screen.find("\r[0/3] a.csv"), std::string::npos) << screen;
    // The line is erased before a message and at the end: the terminal keeps only the failure.
    EXPECT_EQ(Visible(screen), (std::vector<std::string>{"'missing'$'\\033''[2J.csv': 指定されたファイルまたはディレクトリがない", ""})) << screen;
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
    EXPECT_EQ(Contents(d / "out").size(), 2u);
}

// A link in the output folder can give two page names one file, whether that page exists yet
// or not: the later input fails as a clash of names does, instead of overwriting the earlier page.
TEST(Batch, TwoPageNamesOfOneFileClash) {
    for (bool pageExists : {true, false}) {
        SCOPED_TRACE(pageExists ? "the page exists" : "the link names a page not written yet");
        TempDir d;
        d.File("a.csv", "a\n");
        d.File("b.csv", "b\n");
        std::filesystem::create_directory(d / "out");
        if (pageExists) d.File("out/b.html", "old");
        ::symlink("b.html", (d / "out/a.html").c_str());
        CliResult r = Convert(d, "-d out a.csv b.csv");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "b.csv: ページ out/b.html は a.csv のページと同じファイルになるため、変換しません。\n");
        EXPECT_EQ(ReadFile(d / "out/b.html"), SinglePage(d / "a.csv"));
    }
}

// More jobs than the open file limit leaves room for convert every input all the same.
TEST(Batch, JobsBeyondTheOpenFileLimitAreLowered) {
    TempDir d;
    std::string inputs;
    for (int i = 0; i < 12; ++i) {
        d.File("in" + std::to_string(i) + ".csv", std::to_string(i) + ",x\n");
        inputs += " in" + std::to_string(i) + ".csv";
    }
    std::filesystem::create_directory(d / "out");
    const std::string folder = d.Path();
    korvane::test::ConverterOptions options;
    options.cwd = folder.c_str();
    CliResult r = korvane::test::RunProgram(
        "/bin/sh", {"-c", std::string("ulimit -n 12; exec '") + KORVANE_CONVERT + "' -j 16 -d out" + inputs}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto pages = Contents(d / "out");
    EXPECT_EQ(pages.size(), 12u);
    EXPECT_EQ(pages["in7.html"], SinglePage(d / "in7.csv"));
}

TEST(Batch, APipeThatGivesNothingFailsAloneAndTheBatchEnds) {
    // A FIFO whose writer never comes, and one whose writer wrote a line but never closes: each
    // fails once it has given nothing for the wait, and the files around them are converted.
    // A single input is waited for as cat waits, until its writer closes.
    TempDir d;
    d.File("a.csv", "a,b\n");
    d.File("z.csv", "y,z\n");
    std::filesystem::create_directory(d / "pages");
    ASSERT_EQ(::mkfifo((d / "nowriter.csv").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((d / "open.csv").c_str(), 0600), 0);
    // Held open for reading and writing, so that opening it never waits and it never ends.
    const int held = ::open((d / "open.csv").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::write(held, "p,q\n", 4), 4);
    // The run is ended after a minute, should it wait for ever.
    korvane::test::ConverterOptions options;
    const std::string folder = d.Path();
    options.cwd = folder.c_str();
    CliResult r = korvane::test::RunProgram(
        "/usr/bin/timeout", {"60", KORVANE_CONVERT, "-j", "1", "--pipe-wait", "1", "-d", "pages", "a.csv", "nowriter.csv", "open.csv", "z.csv"},
        options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nowriter.csv: 入力からデータが届かないため、読み込みを中止しました。\n"
                     "open.csv: 入力からデータが届かないため、読み込みを中止しました。\n");
    auto pages = Contents(d / "pages");
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages["a.html"], SinglePage(d / "a.csv"));
    EXPECT_EQ(pages["z.html"], SinglePage(d / "z.csv"));
    ::close(held);

    // Without --pipe-wait a single FIFO is read when its writer has written and closed.
    std::thread writer([&] {
        const int fd = ::open((d / "open.csv").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(fd, "a,b\n", 4);
            ::close(fd);
        }
    });
    r = Convert(d, "-o pages/single.html open.csv");
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(d / "pages/single.html"), SinglePage(d / "a.csv"));
}
