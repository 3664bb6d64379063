// A file rewritten in place while it is read (same name, same inode, same length) is never
// converted as if it had not changed: the reader compares every pass with the ones before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/ConverterRun.h"
#include "support/TestUtil.h"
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
