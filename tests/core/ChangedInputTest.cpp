// A file rewritten in place while it is read (same name, same inode, same length) is never
// converted as if it had not changed: the reader compares every pass with the ones before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ConverterRun.h"
#include "support/TestUtil.h"
#include "core/convert/CommandLineConversion.h"
#include "core/convert/ConversionInput.h"
#include "core/intake/ReadWitness.h"
#include "core/intake/TextSource.h"
#include "core/intake/WholeSource.h"
#include "core/text/Messages.h"

using namespace korvane;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::TempDir;
using korvane::test::WriteFile;

namespace {

const std::string kChanged = "読み込み中にファイルが変更されました。";

// Writes `bytes` over the start of `path` without truncating it, as `cat other > path` of the
// same length leaves it.
void WriteInPlace(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// UTF-16LE text with its mark, and Shift_JIS text of the same length.
std::string Utf16Table(int rows, std::string_view line = "ab,cd\r\n") {
    std::string s = "\xFF\xFE";
    for (int r = 0; r < rows; ++r) {
        for (const char c : line) s += std::string{c, '\0'};
    }
    return s;
}
std::string SjisOfLength(std::size_t size) {
    std::string s;
    while (s.size() < size) s += J("日本,語\r\n");
    s.resize(size, 'x');
    return s;
}

// The whole text of one pass, or the failure that ended it.
Outcome ReadPass(TextSource& source, std::string& text) {
    text.clear();
    Outcome begun = source.Begin(TextSource::Kind::CodePage, true);
    if (!begun.ok()) return begun;
    for (;;) {
        std::string_view piece;
        Outcome read = source.Next(piece);
        if (!read.ok() || piece.empty()) return read;
        text += piece;
    }
}

}  // namespace

TEST(ReadWitness, ComparesEveryBlockOfEveryPass) {
    // The witness itself, on bytes given to it, with the file's status unchanged: a byte changed
    // in the first block, in a middle block, in the last short block, or in the part of a block
    // that the first pass stopped short of but read to its block's end.
    TempDir d;
    const std::size_t size = 3 * ReadWitness::kBlock + 1000;
    std::string bytes(size, 'a');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
    const std::string path = d.File("in.csv", bytes);
    struct Case {
        const char* name;
        std::size_t firstPass;  // bytes the first pass reads
        std::size_t at;         // the byte the second pass sees changed; size: none
    } cases[] = {
        {"unchanged", size, size},
        {"first_block", size, 5},
        {"middle_block", size, ReadWitness::kBlock + 77},
        {"short_last_block", size, size - 1},
        {"after_an_early_stop_in_its_block", 100, 2000},
        {"unchanged_after_an_early_stop", 100, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        ReadWitness witness;
        witness.Watch(fd, st);
        EXPECT_TRUE(witness.Saw(bytes.data(), c.firstPass));
        EXPECT_TRUE(witness.EndPass());
        std::string second = bytes;
        if (c.at < size) second[c.at] ^= 1;
        witness.BeginPass();
        // In uneven pieces, as the reader's pieces fall.
        bool same = true;
        for (std::size_t at = 0; at < size && same; at += 4093) same = witness.Saw(second.data() + at, std::min<std::size_t>(4093, size - at));
        same = same && witness.EndPass();
        EXPECT_EQ(same, c.at == size);
        ::close(fd);
    }
}

TEST(ChangedInput, RewriteBetweenTheDecisionAndTheTextFails) {
    // The charset is decided on the first read, the text taken on the second: UTF-16 bytes
    // decided as such, then Shift_JIS bytes of the same length in their place, would give a
    // page of neither file. Also a change of the same bytes' order only, which no size shows.
    TempDir d;
    const std::string utf16 = Utf16Table(20000);
    std::string reordered = utf16;
    std::swap(reordered[200001], reordered[200003]);
    struct Case {
        const char* name;
        std::string rewrite;
    } cases[] = {{"shift_jis_of_the_same_length", SjisOfLength(utf16.size())}, {"two_bytes_swapped", reordered}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.File("in.csv", utf16);
        for (const Charset mode : {Charset::Auto, Charset::Detect}) {
            WriteFile(path, utf16);
            TextSource source(4096);
            ASSERT_TRUE(source.OpenFile(path, mode).ok());
            EXPECT_EQ(source.DecidedCharset(), Charset::Unicode);
            WriteInPlace(path, c.rewrite);
            std::string text;
            Outcome read = ReadPass(source, text);
            EXPECT_EQ(read.failure, Failure::Read);
            EXPECT_EQ(Say(read), J(kChanged.c_str()));
        }
    }
    // Unchanged, the same passes read.
    const std::string path = d.File("same.csv", utf16);
    TextSource source(4096);
    ASSERT_TRUE(source.OpenFile(path, Charset::Auto).ok());
    std::string first, second;
    ASSERT_TRUE(ReadPass(source, first).ok());
    ASSERT_TRUE(ReadPass(source, second).ok());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 20000u * 7);
}

TEST(ChangedInput, FileReplacedAfterItWasLookedAtIsNotThePage) {
    // The signature, the charset hint and the page read one opened file: another file renamed
    // over the path in between (a refused workbook, or a text of other cells) is not read.
    TempDir d;
    struct Case {
        const char* name;
        std::string replacement;
    } cases[] = {{"text_of_other_cells", "other,cells\r\n"}, {"workbook", std::string("PK\x03\x04rest", 8)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.File("in.csv", "\xE8\xA1\xA8,\xE3\x81\x82\r\n");  // UTF-8 表,あ
        const std::string other = d.File("other.csv", c.replacement);
        ConvertRequest request;
        request.inputPath = path;
        request.outputPath = d.Path("page.html");
        for (const PageKind page : {PageKind::Classic, PageKind::Html5}) {
            request.page = page;
            // The HTML5 page with its charset named (no hint), the classic one without.
            request.charset = page == PageKind::Html5 ? Charset::Utf8 : Charset::Ansi;
            request.charsetGiven = page == PageKind::Html5;
            ConversionInput input;
            ASSERT_TRUE(input.Classify(request).ok());
            EXPECT_EQ(input.Hint(), page == PageKind::Html5 ? Charset::Ansi : Charset::Utf8);
            WriteFile(other, c.replacement);
            ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
            // The file read goes on being the one looked at: its name gone is a change (its
            // status time moves), or, within the clock's step, its own bytes make the page.
            ::unlink(request.outputPath.c_str());
            const Outcome converted = ConvertToHtml(request, input);
            if (!converted.ok()) {
                EXPECT_EQ(converted.message, Message::ChangedWhileRead) << Say(converted);
                EXPECT_FALSE(std::filesystem::exists(request.outputPath));
            } else {
                const std::string written = ReadFile(request.outputPath);
                EXPECT_EQ(written.find("other"), std::string::npos);
                // The classic page shows the UTF-8 bytes as Shift_JIS: "表" is 陦 and a byte of none.
                EXPECT_NE(written.find(page == PageKind::Html5 ? "\xE3\x81\x82" : "\xE8\xA1"), std::string::npos);
            }
            WriteFile(path, "\xE8\xA1\xA8,\xE3\x81\x82\r\n");
        }
    }
}

TEST(ChangedInput, ConverterWritesNothingAndSaysSo) {
    // Another program writes a same-length file over the input while the converter reads it
    // (a preloaded library does it when the converter goes back to the input's start: the
    // first time after a charset decision, else the second time). Every run that reads the input twice fails with exit 1, leaves the old page as it
    // was and puts nothing on standard output.
    TempDir d;
    const std::string utf16 = Utf16Table(4000, "ab,cdefghijklmnopqrstuvwxyz\r\n");
    const std::string other = d.File("other.csv", SjisOfLength(utf16.size()));
    // Shift_JIS lines that grow wider: the page is written once more with the widest width.
    std::string widening;
    for (int r = 0; r < 3000; ++r) widening += r < 2999 ? "a,b\r\n" : "a,b,c,d\r\n";
    std::string widened = widening;
    widened[7] = 'Z';
    const std::string widenedPath = d.File("widened.csv", widened);
    // An HTML5 page whose last line fills a column the first lines left empty is written again
    // showing it; the file written over it fills another one by then.
    std::string late;
    for (int r = 0; r < 3000; ++r) late += r < 2999 ? "a,b,,\r\n" : "a,b,c,\r\n";
    std::string later = late;
    later.replace(later.size() - 4, 4, ",d\r\n");
    const std::string laterPath = d.File("later.csv", later);
    const std::string page = d / "page.html";
    struct Case {
        const char* name;
        std::string input;
        std::string rewrite;  // the file written over it
        std::vector<std::string> options;
        bool toStdout;
        const char* rewind;  // the rewind at which the file is written over
    } cases[] = {
        {"auto_to_a_file", utf16, other, {"--charset", "auto"}, false, "1"},
        {"detect_to_standard_output", utf16, other, {"--charset", "detect"}, true, "1"},
        {"detect_utf8_page_to_a_file", utf16, other, {"--charset", "detect", "--page-charset", "utf8"}, false, "1"},
        {"detect_escape_to_standard_output", utf16, other, {"--charset", "detect", "--escape"}, true, "2"},
        {"escape_to_standard_output", widening, widenedPath, {"--escape"}, true, "2"},
        {"a_wider_line_later_to_a_file", widening, widenedPath, {}, false, "2"},
        {"html5_a_column_filled_later", late, laterPath, {"--page", "html5", "--charset", "utf8"}, false, "2"},
        // Without a charset the input is first read for the hint that it may be Unicode text.
        {"while_read_for_the_hint", utf16, other, {}, false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = d.File("in.csv", c.input);
        WriteFile(page, "old page");
        korvane::test::ConverterOptions options;
        options.environment = korvane::test::FileSystemWithout(false, false);
        options.environment.push_back("KORVANE_SHIM_REWRITE=" + input);
        options.environment.push_back("KORVANE_SHIM_REWRITE_WITH=" + c.rewrite);
        options.environment.push_back(std::string("KORVANE_SHIM_REWRITE_AT=") + c.rewind);
        std::vector<std::string> args = c.options;
        if (!c.toStdout) args.insert(args.end(), {"-o", page});
        args.push_back(input);
        korvane::test::ConverterRun r = korvane::test::RunConverter(args, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(kChanged), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(page), "old page");
        EXPECT_TRUE(ReadFile(input) == ReadFile(c.rewrite)) << "the rewrite did not happen";
    }
    // Without the rewrite, the same runs convert (standard output included).
    const std::string input = d.File("in.csv", utf16);
    korvane::test::ConverterRun r = korvane::test::RunConverter({"--charset", "detect", input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<td align=\"left\">ab</td>"), std::string::npos);
}

TEST(ChangedInput, FileWithoutASizeIsReadOnce) {
    // A file that reports no size (those of /proc) gives other bytes at each read: it is read
    // once, as a stream is, so that no later pass can find it changed. /proc/self/status changes
    // as the converter itself runs.
    TempDir d;
    const std::string page = d.File("page.html", "old page");
    for (const char* charset : {"ansi", "auto", "detect"}) {
        for (const bool toStdout : {false, true}) {
            SCOPED_TRACE(std::string(charset) + (toStdout ? " stdout" : " file"));
            std::vector<std::string> args{"--charset", charset};
            if (!toStdout) args.insert(args.end(), {"-o", page});
            args.push_back("/proc/self/status");
            korvane::test::ConverterRun r = korvane::test::RunConverter(args);
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string written = toStdout ? r.out : ReadFile(page);
            EXPECT_NE(written.find("VmRSS"), std::string::npos);
        }
    }
    // The window's reader, too.
    SourceText text;
    ASSERT_TRUE(ReadSourceFile("/proc/self/status", Charset::Auto, text).ok());
    EXPECT_NE(text.View().find("VmRSS"), std::string::npos);
}

TEST(ChangedInput, FileWhoseSizeIsNotItsLengthIsReadOnce) {
    // A file of sysfs says it has 4096 bytes whatever it holds: it is read once, as a stream is,
    // not refused as changed. Named, redirected to standard input, and in the window's reader.
    const std::string sysfs = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (::access(sysfs.c_str(), R_OK) != 0) GTEST_SKIP() << sysfs << " is not there";
    const std::string text = ReadFile(sysfs);
    ASSERT_NE(text.find("never"), std::string::npos);
    for (const char* kind : {"", "--charset auto", "--charset detect", "--charset utf8", "--page html5",
                             "--page html5 --charset detect"}) {
        for (const bool redirected : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (redirected ? " from standard input" : " named"));
            const std::string args = std::string(kind) + (redirected ? " - < " : " ") + sysfs;
            korvane::test::ConverterRun r = korvane::test::RunConverterShell(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("never"), std::string::npos);
        }
    }
    SourceText read;
    ASSERT_TRUE(ReadSourceFile(sysfs, Charset::Auto, read).ok());
    EXPECT_EQ(read.View(), text);
}

namespace {

// Waits for the clock's next whole second, so that what follows happens within one second.
void AtTheNextSecond() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct timespec rest {0, 1000000000L - now.tv_nsec + 1000000L};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {}
}

}  // namespace

TEST(ChangedInput, RewriteDuringTheOnlyPassOnAFileSystemOfWholeSeconds) {
    // ext2 with 128-byte inodes keeps whole seconds, so a same-length rewrite in the second the
    // file was last written leaves its size and times as they were. A run that reads the file
    // once (the HTML5 page; the classic page in a charset given) is caught all the same, on a
    // loop image in a mount of its own: the file is read once more and found changed. Another
    // program writes the new rows over the old ones once the converter has read 300,000 bytes.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    TempDir d;
    const std::string image = d / "disk.img";
    WriteFile(image, "");
    ASSERT_EQ(::truncate(image.c_str(), 64 << 20), 0);
    ASSERT_EQ(std::system(("mkfs.ext2 -q -F -I 128 '" + image + "' >/dev/null 2>&1").c_str()), 0);
    const std::string mount = d / "disk";
    std::filesystem::create_directory(mount);
    std::string oldRows, newRows;
    // Within the classic page's limits, and longer than one read of the converter (1 MiB).
    const std::string wide = "," + std::string(140, 'x') + "," + std::string(140, 'y') + "\n";
    for (int r = 0; r < 4900; ++r) {
        oldRows += "old," + std::to_string(100000 + r) + wide;
        newRows += "new," + std::to_string(100000 + r) + wide;
    }
    const std::string failure = korvane::test::RunInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        if (std::system(("mount -o loop '" + image + "' '" + mount + "'").c_str()) != 0) return "no loop mount";
        const std::string input = mount + "/in.csv";
        const std::string other = mount + "/other.csv";
        const std::string page = mount + "/page.html";
        WriteFile(other, newRows);
        struct Case {
            const char* name;
            std::vector<std::string> options;
            bool toStdout;
        } cases[] = {
            {"html5_to_a_file", {"--page", "html5", "--charset", "utf8"}, false},
            {"html5_to_standard_output", {"--page", "html5", "--charset", "ansi"}, true},
            {"classic_utf8_to_a_file", {"--charset", "utf8"}, false},
            {"classic_ansi_to_standard_output", {"--charset", "ansi"}, true},
        };
        std::string report;
        for (const Case& c : cases) {
            WriteFile(page, "old page");
            std::vector<std::string> args = c.options;
            if (!c.toStdout) args.insert(args.end(), {"-o", page});
            args.push_back(input);
            korvane::test::ConverterOptions options;
            options.environment = korvane::test::FileSystemWithout(false, false);
            options.environment.push_back("KORVANE_SHIM_REWRITE=" + input);
            options.environment.push_back("KORVANE_SHIM_REWRITE_WITH=" + other);
            options.environment.push_back("KORVANE_SHIM_REWRITE_AFTER=300000");
            AtTheNextSecond();
            WriteFile(input, oldRows);
            struct stat st {};
            ::stat(input.c_str(), &st);
            if (st.st_mtim.tv_nsec != 0) return "the file system keeps times finer than seconds";
            const korvane::test::ConverterRun r = korvane::test::RunConverter(args, options);
            if (ReadFile(input) != newRows) return std::string(c.name) + ": the rewrite did not happen";
            if (r.status != 1 || r.err.find(kChanged) == std::string::npos)
                report += std::string(c.name) + ": exit " + std::to_string(r.status) + " " + r.err + "\n";
            if (!r.out.empty()) report += std::string(c.name) + ": something on standard output\n";
            if (ReadFile(page) != "old page") report += std::string(c.name) + ": the old page was replaced\n";
            // Unchanged, the same run converts.
            AtTheNextSecond();
            WriteFile(input, oldRows);
            const korvane::test::ConverterRun same = korvane::test::RunConverter(args);
            const std::string written = c.toStdout ? same.out : ReadFile(page);
            if (same.status != 0 || written.find("old") == std::string::npos)
                report += std::string(c.name) + ": unchanged, exit " + std::to_string(same.status) + " " + same.err + "\n";
        }
        // The window's Open reads through the same source: a rewrite between two of its pieces.
        AtTheNextSecond();
        WriteFile(input, oldRows);
        TextSource source(4096);
        if (!source.OpenFile(input, Charset::Ansi).ok()) return "not opened";
        if (!source.Begin(TextSource::Kind::CodePage, true).ok()) return "not begun";
        std::string_view piece;
        if (!source.Next(piece).ok() || piece.empty()) return "no first piece";
        WriteInPlace(input, newRows);
        Outcome read;
        do {
            read = source.Next(piece);
        } while (read.ok() && !piece.empty());
        if (read.message != Message::ChangedWhileRead) report += "the window's reader did not see the rewrite\n";
        return report;
    }).report;
    EXPECT_EQ(failure, "");
}

TEST(ReadWitness, ReadsAgainOnlyWhereTheTimesCannotTell) {
    // A file whose times have nanoseconds and were last changed a second or more before the read
    // began needs no second read; one changed in that second does, once for the pass that first
    // reads its blocks, and never for a later pass that reads no new block.
    TempDir d;
    const std::string path = d.File("in.csv", std::string(3 * ReadWitness::kBlock, 'a'));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (st.st_mtim.tv_nsec == 0) GTEST_SKIP() << "the file system keeps whole seconds";
    auto passes = [&](int count) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct stat now {};
        ::fstat(fd, &now);
        ReadWitness witness;
        witness.Watch(fd, now);
        const std::string bytes = ReadFile(path);
        for (int i = 0; i < count; ++i) {
            witness.BeginPass();
            EXPECT_TRUE(witness.Saw(bytes.data(), bytes.size()));
            EXPECT_TRUE(witness.EndPass());
        }
        ::close(fd);
        return witness.Rereads();
    };
    EXPECT_EQ(passes(2), 1);  // written just now
    AtTheNextSecond();
    AtTheNextSecond();
    EXPECT_EQ(passes(2), 0);
}

TEST(ChangedInput, FullScratchFileNeverSendsACutPageThatLooksWhole) {
    // Standard output cannot take a page back, so a page from a file goes to a scratch file
    // first. Here the scratch file is full after 64 KiB, and another program writes over the
    // input at the Nth time the converter goes back to its start: whatever reaches standard
    // output is the whole page of one text, with exit 0, or a failure that sent no page
    // ending as a whole page does.
    TempDir d;
    std::string lines, other;
    for (int r = 0; r < 3000; ++r) lines += "ab,cd\r\n";
    other = lines;
    other[0] = 'Z';
    const std::string otherPath = d.File("other.csv", other);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int passes;  // over the input, the last of them into the scratch file
    } cases[] = {
        {"classic", {"--charset", "ansi"}, 1},
        {"classic_utf8_input", {"--charset", "utf8"}, 1},
        {"classic_utf8_page", {"--charset", "ansi", "--page-charset", "utf8", "--escape"}, 2},
        // The first pass reads the first lines for --format auto.
        {"html5", {"--charset", "ansi", "--page", "html5", "--title", "t"}, 2},
    };
    for (const Case& c : cases) {
        const std::string input = d.File("in.csv", lines);
        std::vector<std::string> args = c.options;
        args.push_back(input);
        const korvane::test::ConverterRun plain = korvane::test::RunConverter(args);
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_GT(plain.out.size(), 65536u);
        for (const char* rewind : {"1", "2", "3", "4"}) {
            SCOPED_TRACE(std::string(c.name) + " rewind " + rewind);
            d.File("in.csv", lines);
            korvane::test::ConverterOptions options;
            options.environment = korvane::test::FileSystemWithout(false, false);
            options.environment.push_back("KORVANE_SHIM_FULL_SCRATCH=1");
            options.environment.push_back("KORVANE_SHIM_REWRITE=" + input);
            options.environment.push_back("KORVANE_SHIM_REWRITE_WITH=" + otherPath);
            options.environment.push_back(std::string("KORVANE_SHIM_REWRITE_AT=") + rewind);
            const korvane::test::ConverterRun r = korvane::test::RunConverter(args, options);
            // What did not fit is held in memory: the pass into the scratch file is the page's
            // last, and a rewrite after it is never read.
            if (std::atoi(rewind) > c.passes) {
                EXPECT_EQ(r.status, 0) << r.err;
            }
            if (r.status == 0) {
                EXPECT_TRUE(r.out == plain.out) << r.out.size() << " bytes, not " << plain.out.size();
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(r.err.find(kChanged), std::string::npos) << r.err;
                EXPECT_EQ(r.out.find("</html>"), std::string::npos) << "a cut page that looks whole";
            }
        }
    }
}
