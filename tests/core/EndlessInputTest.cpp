// Inputs without end or beyond memory: zero-filled and sparse files, endless streams, pipes and
// devices in place of a file, and a converter that runs out of memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/intake/WholeSource.h"
#include "core/io/FileIo.h"
#include "core/text/Cp932.h"
#include "core/settings/Settings.h"
#include "core/text/Messages.h"
#include "support/AddressSanitizer.h"
#include "support/ConverterRun.h"
#include "support/TestUtil.h"

using namespace korvane;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::TempDir;
using korvane::test::WriteFile;

namespace {

const Charset kModes[] = {Charset::Ansi, Charset::Unicode, Charset::Auto, Charset::Utf8};

// Peak resident memory of this process so far, in megabytes.
long PeakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

// Runs `body` in a child process that may take 20 seconds and (where no sanitizer
// allows a limit) 1 GB of address space: a reader that waits for ever or keeps all it reads
// fails the test instead of holding up or exhausting the machine. `body` returns what went
// wrong, or nothing.
void InBoundedChild(const std::function<std::string()>& body) {
    korvane::test::ChildLimits limits;
    limits.alarmSeconds = 20;
#ifndef KORVANE_SANITIZED
    limits.addressSpace = 1ul << 30;
#endif
    const korvane::test::ChildExit exit = korvane::test::RunInChild(body, limits);
    EXPECT_EQ(exit.status, 0) << (exit.signal == SIGALRM ? "still reading after 20 seconds" : "the reader died");
    EXPECT_EQ(exit.report, "");
}

// Feeds `byte` into a pipe until its reader goes away; the read end is returned.
int EndlessPipe(char byte, std::thread& writer) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    writer = std::thread([fd = fds[1], byte] {
        std::string chunk(65536, byte);
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fd);
    });
    return fds[0];
}

}  // namespace

TEST(EndlessInput, SparseFileOfThreeGigabytesReadsToItsTextAlone) {
    TempDir d;
    // Nothing but zero bytes; then a UTF-16 text with the same zero bytes after it.
    const std::string empty = d / "empty.csv";
    const std::string text = d / "text.csv";
    { std::ofstream(empty, std::ios::binary); }
    WriteFile(text, std::string("a\0,\0b\0\r\0\n\0", 10));
    constexpr off_t kSize = 3ll << 30;
    ASSERT_EQ(::truncate(empty.c_str(), kSize), 0);
    ASSERT_EQ(::truncate(text.c_str(), kSize), 0);

    InBoundedChild([&]() -> std::string {
        const long before = PeakResidentMegabytes();
        const auto start = std::chrono::steady_clock::now();
        for (Charset mode : kModes) {
            const std::string trace = " in mode " + std::to_string(static_cast<int>(mode));
            SourceText t;
            if (!ReadSourceFile(empty, mode, t).ok() || t.View() != "\n") return "zero bytes alone" + trace;
            // The zero bytes after the text are padding to the AUTO test, as trailing zero units are.
            const bool utf16 = mode == Charset::Unicode || mode == Charset::Auto;
            if (!ReadSourceFile(text, mode, t).ok() || t.View() != (utf16 ? "a,b\r\n" : "a\n")) return "the text" + trace;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 10.0) return "the zero bytes were read, not skipped";
        if (PeakResidentMegabytes() - before > 100) return "the zero bytes were kept in memory";
        return {};
    });
}

TEST(EndlessInput, EndlessStreamsEndWithTheirTextOrAMessage) {
    const std::string tooLarge = J("このファイルは大きすぎて処理できません。");
    // Zero bytes end every text at once but the AUTO test's, which must see that nothing but
    // zero bytes follow: an endless run of them is more than any convertible text.
    for (Charset mode : kModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        InBoundedChild([&]() -> std::string {
            int fd = ::open("/dev/zero", O_RDONLY);
            SourceText t;
            Outcome o = ReadSourceStream(fd, mode, t);
            if (mode == Charset::Auto) return o.failure == Failure::Read && Say(o) == tooLarge ? "" : "no size message";
            return o.ok() && t.View() == "\n" ? "" : "no empty text";
        });
    }
    // Text without end stops one byte past the longest text that can convert.
    InBoundedChild([&]() -> std::string {
        ::signal(SIGPIPE, SIG_IGN);  // the writer learns of the reader's end by EPIPE
        std::thread writer;
        int fd = EndlessPipe('x', writer);
        SourceText t;
        Outcome o = ReadSourceStream(fd, Charset::Ansi, t);
        ::close(fd);
        writer.join();
        return o.failure == Failure::Read && Say(o) == tooLarge && !t.Exists() ? "" : "no size message";
    });
}

TEST(EndlessInput, TheLongestConvertibleTextIsRead) {
    // One byte more than the limit is refused; the limit itself is read.
    TempDir d;
    const std::string path = d / "long.csv";
    for (std::size_t size : {kMaxSourceBytes, kMaxSourceBytes + 1}) {
        SCOPED_TRACE(size);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            std::string chunk(1 << 20, 'x');
            for (std::size_t left = size; left > 0;) {
                std::size_t n = std::min(left, chunk.size());
                out.write(chunk.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
        SourceText t;
        Outcome o = ReadSourceFile(path, Charset::Ansi, t);
        if (size == kMaxSourceBytes) {
            EXPECT_TRUE(o.ok());
            EXPECT_EQ(t.View().size(), size + 1);
        } else {
            EXPECT_EQ(Say(o), J("このファイルは大きすぎて処理できません。"));
        }
    }
}

// A pipe, a device or a folder in place of the input or the settings file is refused at once:
// the window never waits on it.
TEST(EndlessInput, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    TempDir d;
    const std::string fifo = d / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string targets[] = {fifo, "/dev/zero", "/dev/null", d.Path()};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        InBoundedChild([&]() -> std::string {
            SourceText t;
            Outcome o = ReadSourceFile(target, Charset::Ansi, t);
            return o.failure == Failure::Read && Say(o) == J("ファイルを読み込めません。") && !t.Exists() ? "" : "read";
        });
    }
    // The settings file: the defaults, and the pipe is never written.
    InBoundedChild([&]() -> std::string {
        Settings s = ReadSettings(fifo);
        return s.Width == 660 && WriteSettings(fifo, s).failure == Failure::Write ? "" : "settings";
    });
    struct stat st {};
    ::lstat(fifo.c_str(), &st);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Out of memory the converter says so and ends: no abort, no temporary, the old page kept.
// A file is read in pieces and converts in little memory whatever its size; standard input is
// read whole first, and that is where memory runs out.
TEST(EndlessInput, ConverterOutOfMemoryKeepsTheOldPage) {
    SKIP_WHERE_NO_ADDRESS_SPACE_LIMIT_HOLDS();
    TempDir d;
    // 4999 lines of 255 fields of 40 bytes: 50 MB, a table within the limits.
    std::string line;
    for (int c = 0; c < 255; ++c) line += (c ? "," : "") + std::string(40, 'x');
    line += "\r\n";
    {
        std::ofstream out(d / "in.csv", std::ios::binary);
        for (int r = 0; r < 4999; ++r) out << line;
    }
    const std::string kept = "<html>kept</html>";
    const std::string page = d.File("page.html", kept);
    // The same conversion with memory enough.
    korvane::test::ConverterRun r = korvane::test::RunConverter({"-o", d / "unlimited.html", d / "in.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string whole = ReadFile(d / "unlimited.html");
    std::filesystem::remove(d / "unlimited.html");
    struct Case {
        const char* charset;
        bool standardInput;
    } cases[] = {{"ansi", false}, {"utf8", false}, {"unicode", false}, {"auto", false}, {"ansi", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + (c.standardInput ? " from standard input" : ""));
        WriteFile(page, kept);
        korvane::test::ConverterOptions options;
        options.addressSpace = 40u << 20;
        const std::string file = d / "in.csv";
        if (c.standardInput) options.stdinPath = file.c_str();
        const std::string input = c.standardInput ? "-" : file;
        r = korvane::test::RunConverter({"--charset", c.charset, "-o", page, input}, options);
        if (c.standardInput) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err, "メモリが不足しているため、処理を続けられません。\n");
            EXPECT_EQ(ReadFile(page), kept);
        } else if (std::string(c.charset) == "unicode") {
            // The bytes read as UTF-16 make no table; the failure is the text's, not memory's.
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.find("メモリ"), std::string::npos) << r.err;
            EXPECT_EQ(ReadFile(page), kept);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ReadFile(page), whole);
        }
        EXPECT_EQ(d.Names(), (std::set<std::string>{"in.csv", "page.html"}));
    }
}

namespace {

// The largest resident set of a converter run with `args`, in megabytes; its status in `status`.
long ConverterPeakMegabytes(const std::vector<std::string>& args, const std::string& report, int& status,
                            const char* stdinPath = nullptr) {
    std::vector<std::string> timed{"-f", "%M", "-o", report, KORVANE_CONVERT};
    timed.insert(timed.end(), args.begin(), args.end());
    korvane::test::ConverterOptions options;
    options.stdinPath = stdinPath;
    korvane::test::ConverterRun r = korvane::test::RunProgram("/usr/bin/time", timed, options);
    status = r.status;
    const std::string kilobytes = ReadFile(report);
    return kilobytes.empty() ? -1 : std::stol(kilobytes) / 1024;
}

// Writes `line` `count` times to `path`, a megabyte at a time.
void WriteRepeated(const std::string& path, const std::string& line, int count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block;
    for (int i = 0; i < count; ++i) {
        block += line;
        if (block.size() >= (1u << 20) || i + 1 == count) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
}

std::string ToUtf16Le(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(length);
        auto unit = [&](char32_t u) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        };
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

}  // namespace

// The size bound counts the table's text, not the file's bytes: a legal table whose file is
// larger than the longest text is converted. Quoted fields of doubled quotes take two bytes of
// the file for each byte of the table, half-width kana three bytes of UTF-8 for one, and an
// emoji four bytes of UTF-16 for its question mark.
TEST(EndlessInput, LegalTableInAFileLargerThanItsTextIsConverted) {
    TempDir d;
    std::string quoted = "\"";
    for (int i = 0; i < 127; ++i) quoted += "\"\"";
    quoted += "\"";
    std::string kana;
    for (int i = 0; i < 171; ++i) kana += "ｶ";
    // 129 emoji: 516 bytes of UTF-16, 129 question marks of text.
    std::string emoji;
    for (int i = 0; i < 129; ++i) emoji += std::string("\x3D\xD8\x00\xDE", 4);
    struct Case {
        const char* name;
        std::string field;  // each of the 255 fields of all 4999 lines
        std::vector<std::string> options;
        std::string cell;          // the field's cell on the page
        std::size_t fileLargerThan;  // the bound the file's bytes passed before
    } cases[] = {
        {"quoted", quoted, {"--format", "quoted"}, std::string(127, '"'), kMaxSourceBytes},
        {"utf8 kana", kana, {"--charset", "utf8"}, Sjis(kana), 2 * kMaxSourceBytes + 2},
        {"utf16 emoji", emoji, {"--charset", "unicode"}, std::string(129, '?'), 2 * kMaxSourceBytes + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool utf16 = c.options[1] == "unicode";
        std::string line;
        for (int f = 0; f < 255; ++f) line += (f ? (utf16 ? std::string(",\0", 2) : ",") : "") + c.field;
        line += utf16 ? std::string("\r\0\n\0", 4) : "\r\n";
        const std::string input = d / "large.csv";
        WriteRepeated(input, line, 4999);
        ASSERT_GT(std::filesystem::file_size(input), c.fileLargerThan);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", d / "page.html", input});
        korvane::test::ConverterRun r = korvane::test::RunConverter(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The last cell of the page is the table's last field.
        std::ifstream page(d / "page.html", std::ios::binary);
        page.seekg(-300, std::ios::end);
        std::string tail(300, '\0');
        page.read(tail.data(), 300);
        EXPECT_NE(tail.find(">" + c.cell + "</td>\r\n\t\t</tr>"), std::string::npos);
        std::filesystem::remove(input);
        std::filesystem::remove(d / "page.html");
    }
}

// The converter's memory does not grow with the file: a table of about 80 MB of text converted
// to a file or into a folder stays under 64 MB in every charset and format, with either page and
// with cells as text; a batch of two jobs under twice that.
TEST(EndlessInput, ConverterMemoryDoesNotGrowWithTheFile) {
#ifdef KORVANE_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps memory of its own";
#endif
    constexpr long kBudget = 64;
    TempDir d;
    // 4999 lines of 255 quoted fields of 30 ASCII bytes and 15 kanji (a field the CSV and the
    // quoted format read alike), and the same fields TAB-separated for the TAB format.
    const std::string field = "\"" + std::string(30, 'k') + "東京都大阪府名古屋市札幌福岡横浜\"";
    std::string commas, tabs;
    for (int c = 0; c < 255; ++c) {
        commas += (c ? "," : "") + field;
        tabs += (c ? "\t" : "") + field;
    }
    commas += "\r\n";
    tabs += "\r\n";
    struct Input {
        const char* name;
        std::string line;
        std::vector<std::vector<std::string>> runs;  // options before "-o PAGE INPUT"
    } inputs[] = {
        {"sjis.csv", Sjis(commas),
         {{"--charset", "ansi"}, {"--charset", "auto", "--format", "quoted"}, {"--charset", "detect", "--escape"},
          {"--charset", "ansi", "--page-charset", "utf8"}}},
        {"sjis.txt", Sjis(tabs), {{"--charset", "ansi", "--format", "tab"}}},
        {"utf8.csv", commas,
         {{"--charset", "utf8"}, {"--charset", "detect", "--format", "quoted", "--page-charset", "utf8", "--escape"},
          {"--charset", "utf8", "--escape"}}},
        {"utf16.csv", "\xFF\xFE" + ToUtf16Le(commas),
         {{"--charset", "unicode", "--format", "quoted"}, {"--charset", "auto", "--page-charset", "utf8"},
          {"--charset", "detect", "--escape"}}},
    };
    for (const Input& input : inputs) {
        const std::string path = d / input.name;
        // The mark of the UTF-16 file is written once, before the first line.
        const bool marked = input.line.starts_with("\xFF\xFE");
        if (marked) {
            WriteFile(path, "\xFF\xFE");
            std::ofstream out(path, std::ios::binary | std::ios::app);
            const std::string line = input.line.substr(2);
            for (int r = 0; r < 4999; ++r) out << line;
        } else {
            WriteRepeated(path, input.line, 4999);
        }
        for (const std::vector<std::string>& options : input.runs) {
            std::vector<std::string> args = options;
            std::string trace = input.name;
            for (const std::string& o : options) trace += " " + o;
            SCOPED_TRACE(trace);
            args.insert(args.end(), {"-o", d / "page.html", path});
            int status = -1;
            const long peak = ConverterPeakMegabytes(args, d / "time.txt", status);
            EXPECT_EQ(status, 0);
            EXPECT_LT(peak, kBudget);
            EXPECT_GT(std::filesystem::file_size(d / "page.html"), 70u << 20);
            std::filesystem::remove(d / "page.html");
        }
        if (!std::string(input.name).ends_with(".txt")) {
            // A batch of the same file twice, two jobs at a time, into a folder.
            std::filesystem::create_directory(d / "out");
            const std::string second = d / (std::string("second-") + input.name);
            ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
            int status = -1;
            const long peak = ConverterPeakMegabytes({"--charset", "detect", "-j", "2", "-d", d / "out", path, second},
                                                     d / "time.txt", status);
            SCOPED_TRACE(std::string("batch of ") + input.name);
            EXPECT_EQ(status, 0);
            EXPECT_LT(peak, 2 * kBudget);
            std::filesystem::remove_all(d / "out");
            std::filesystem::remove(second);
        }
        std::filesystem::remove(path);
    }
}

// Whatever the limit on memory, the converter that starts at all ends as it does without the
// limit or with its memory message and status 1, never with an abort: one page in every
// charset, and a batch of many inputs two at a time, whose own set-up needs memory too.
TEST(EndlessInput, ConverterOutOfMemoryAtAnyLimitSaysSo) {
    SKIP_WHERE_NO_ADDRESS_SPACE_LIMIT_HOLDS();
    TempDir d;
    // 4999 lines of 64 fields of 8 bytes: 2.6 MB.
    std::string line;
    for (int c = 0; c < 64; ++c) line += (c ? "," : "") + std::string(8, 'm');
    line += "\r\n";
    std::string text;
    for (int r = 0; r < 4999; ++r) text += line;
    const std::string input = d.File("mid.csv", text);
    const std::string small = d.File("small.csv", text.substr(0, 200 * line.size()));
    std::filesystem::create_directory(d / "out");
    std::vector<std::string> batch{"-j", "2", "-d", d / "out"};
    for (int i = 0; i < 2000; ++i) {
        const std::string name = d / ("in" + std::to_string(i) + ".csv");
        ::link(small.c_str(), name.c_str());
        batch.push_back(name);
    }
    const std::string memory = "メモリが不足しているため、処理を続けられません。";
    std::vector<std::vector<std::string>> runs;
    for (const char* charset : {"ansi", "utf8", "unicode", "auto", "detect"})
        runs.push_back({"--charset", charset, "-o", d / "page.html", input});
    runs.push_back(batch);
    for (const auto& args : runs) {
        SCOPED_TRACE(args[1]);
        const korvane::test::ConverterRun unlimited = korvane::test::RunConverter(args);
        for (rlim_t megabytes : {4, 6, 8, 10, 12, 14, 18, 24}) {
            SCOPED_TRACE(std::to_string(megabytes) + " MB");
            korvane::test::ConverterOptions options;
            options.addressSpace = megabytes << 20;
            korvane::test::ConverterRun r = korvane::test::RunConverter(args, options);
            EXPECT_EQ(r.signal, 0) << "ended by a signal";
            if (r.status == 127) continue;  // the program could not start at all
            if (r.status == unlimited.status && r.err == unlimited.err) continue;
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(memory), std::string::npos) << r.err;
        }
    }
}

TEST(EndlessInput, StreamOfEveryCharsetIsHeldWithinTheSizeBound) {
#ifdef KORVANE_SANITIZED
    GTEST_SKIP() << "a sanitizer cannot run under an address space limit";
#endif
    // UTF-16 and UTF-8 may take up to four bytes for a byte of their text, but no stream takes
    // more memory than the window's size bound (326 MB): the bytes past it go on in a scratch
    // file. A UTF-16 stream of a legal table (167 MB of text in 334 MB) converts, and a UTF-8
    // stream too large to convert is refused as too large, not for want of memory, in 450 MB
    // of address space.
    TempDir d;
    std::string line;
    for (int c = 0; c < 133; ++c) line += (c ? "," : "") + std::string(250, 'a');
    line += "\r\n";
    std::string line16;
    for (const char ch : line) line16 += std::string{ch, '\0'};
    const std::string fifo = d / "stream";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* name;
        const char* charset;
        std::string head;
        const std::string* line;
        int lines;
        int status;
        const char* message;
    } cases[] = {
        {"utf16_with_its_mark", "unicode", "\xFF\xFE", &line16, 4999, 0, nullptr},
        {"utf16_detected", "detect", "\xFF\xFE", &line16, 4999, 0, nullptr},
        {"utf8_past_the_bound", "utf8", "", &line, 10000, 1, "このファイルは大きすぎて処理できません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            bool ok = korvane::WriteAll(fd, c.head) == 0;
            for (int r = 0; r < c.lines && ok; ++r) ok = korvane::WriteAll(fd, *c.line) == 0;
            ::close(fd);
        });
        korvane::test::ConverterOptions options;
        options.stdinPath = fifo.c_str();
        options.addressSpace = 450u << 20;
        const std::string page = d / "page.html";
        const korvane::test::ConverterRun r = korvane::test::RunConverter({"--charset", c.charset, "-o", page, "-"}, options);
        writer.join();
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        } else {
            EXPECT_GT(std::filesystem::file_size(page), line.size() * 4999);
        }
        std::filesystem::remove(page);
    }
}
