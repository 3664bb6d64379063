// Text file reading: the three modes on real fixture files, the UTF-16 test, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "support/ChildProcess.h"
#include "support/DecodeWhole.h"
#include "support/TestUtil.h"
#include "core/intake/CharsetDetect.h"
#include "core/intake/ReadAhead.h"
#include "core/intake/SourceDecoder.h"
#include "core/intake/WholeSource.h"
#include "core/intake/TextSource.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

using namespace korvane;
using korvane::test::TempDir;
using korvane::test::Fixture;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::ReadAs;
using korvane::test::WriteFile;

namespace {

std::string Utf16(const char16_t* s) {
    std::string b;
    for (; *s; ++s) {
        b += static_cast<char>(*s & 0xFF);
        b += static_cast<char>(*s >> 8);
    }
    return b;
}

}  // namespace

TEST(SourceReader, AnsiTakesBytesUpToTheFirstZeroAndEnsuresTheLineFeed) {
    TempDir d;
    EXPECT_EQ(ReadAs(d.File("a", "a,b\r\nc,d"), Charset::Ansi), "a,b\r\nc,d\n");
    EXPECT_EQ(ReadAs(d.File("b", "a\n"), Charset::Ansi), "a\n");
    EXPECT_EQ(ReadAs(d.File("c", std::string("ab\0cd", 5)), Charset::Ansi), "ab\n");
    EXPECT_EQ(ReadAs(d.File("d", "\xEF\xBB\xBFx\n"), Charset::Ansi), "\xEF\xBB\xBFx\n");  // a mark stays
    // A UTF-16 file: the mark and the first ASCII character, then its zero byte.
    EXPECT_EQ(ReadAs(Fixture("utf16le_ascii.csv"), Charset::Ansi), "n\n");
    EXPECT_EQ(ReadAs(Fixture("sjis_japanese.csv"), Charset::Ansi), ReadFile(Fixture("sjis_japanese.csv")));
    // A file whose length is a whole number of pages still gets its line feed.
    std::string page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), 'x');
    EXPECT_EQ(ReadAs(d.File("e", page), Charset::Ansi), page + "\n");
}

TEST(SourceReader, EmptyFileIsOneLineFeedInEveryMode) {
    TempDir d;
    std::string p = d.File("empty", "");
    for (Charset m : {Charset::Ansi, Charset::Unicode, Charset::Auto}) EXPECT_EQ(ReadAs(p, m), "\n");
}

TEST(SourceReader, UnicodeDropsOnlyTheMarkAndTrimsNothing) {
    TempDir d;
    // The mark goes; the trailing empty line and the leading TAB stay.
    EXPECT_EQ(ReadAs(Fixture("utf16le_bom_japanese.csv"), Charset::Unicode),
              J("品名\t価格\r\nりんご\t1200\r\n\r\n"));
    EXPECT_EQ(ReadAs(d.File("q", Utf16(u"?a\tb\r\n")), Charset::Unicode), "?a\tb\r\n");
    EXPECT_EQ(ReadAs(d.File("t", "\xFF\xFE" + Utf16(u"\tx")), Charset::Unicode), "\tx\n");
    // Characters the code page lacks, an unpaired surrogate, a pair: one "?" each.
    EXPECT_EQ(ReadAs(d.File("u", Utf16(u"a\u00E9b\xD800" u"c\U0001F600d\n")), Charset::Unicode), "a?b?c?d\n");
    // Up to the first zero code unit; an odd last byte reads with a zero after it.
    EXPECT_EQ(ReadAs(d.File("z", Utf16(u"ab") + std::string("\0\0cd", 4)), Charset::Unicode), "ab\n");
    EXPECT_EQ(ReadAs(d.File("o", Utf16(u"ab") + "c"), Charset::Unicode), "abc\n");
}

TEST(SourceReader, AutoDecidesPerFile) {
    struct { const char* file; bool utf16; } cases[] = {
        {"sjis_japanese.csv", false}, {"ascii.csv", false}, {"utf16le_bom_japanese.csv", true},
        {"utf16le_japanese.csv", true}, {"utf16le_ascii.csv", true},
    };
    for (const auto& c : cases) {
        std::string bytes = ReadFile(Fixture(c.file));
        EXPECT_EQ(LooksLikeUtf16Le(bytes), c.utf16) << c.file;
        std::string expected = c.utf16 ? ReadAs(Fixture(c.file), Charset::Unicode) : ReadAs(Fixture(c.file), Charset::Ansi);
        EXPECT_EQ(ReadAs(Fixture(c.file), Charset::Auto), expected) << c.file;
    }
    EXPECT_EQ(ReadAs(Fixture("utf16le_japanese.csv"), Charset::Auto), J("品名,価格\r\n東京都,1200\r\n大阪府,980\r\n"));
}

TEST(SourceReader, Utf16TestRejectsTextThatOnlyPairsUp) {
    // Lower-case ASCII read in pairs looks like CJK ideographs; without zero bytes it is not UTF-16.
    EXPECT_FALSE(LooksLikeUtf16Le("abcdefghijklmnop\n"));
    EXPECT_FALSE(LooksLikeUtf16Le(""));
    EXPECT_FALSE(LooksLikeUtf16Le(std::string("\0\0\0\0", 4)));
    // UTF-16 big endian has its zeros in the even places.
    EXPECT_FALSE(LooksLikeUtf16Le(std::string("\0a\0b\0,\0c\0\n", 10)));
    // Binary data with zero units inside.
    EXPECT_FALSE(LooksLikeUtf16Le(std::string("a\0\0\0b\0", 6)));
    std::string longJapanese = Utf16(u"東京都千代田区丸の内一丁目東京駅前広場の案内所にて受付中です\r\n");
    EXPECT_TRUE(LooksLikeUtf16Le(longJapanese + longJapanese));
}

TEST(SourceReader, OpenFailures) {
    TempDir d;
    SourceText t;
    Outcome missing = ReadSourceFile(d.Path() + "/nothing.csv", Charset::Ansi, t);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(Say(missing), J("指定されたファイルまたはディレクトリがない"));
    // The converter names the file and can tell the system's reason.
    EXPECT_EQ(missing.path, d.Path() + "/nothing.csv");
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(t.Exists());
    EXPECT_EQ(Say(ReadSourceFile(d.Path() + "/no/such/dir.csv", Charset::Ansi, t)),
              J("指定されたファイルまたはディレクトリがない"));
    // A folder opens on Linux and then cannot be read.
    Outcome folder = ReadSourceFile(d.Path(), Charset::Ansi, t);
    EXPECT_FALSE(folder.ok());
    EXPECT_EQ(Say(folder), J("ファイルを読み込めません。"));

    EXPECT_EQ(Say(OpenErrorMessage(EMFILE)), J("オープンファイルが多すぎる"));
    EXPECT_EQ(Say(OpenErrorMessage(EACCES)), J("アクセスは許可されていない"));
    EXPECT_EQ(Say(OpenErrorMessage(ELOOP)), J("ファイルを読み込めません。"));
}

TEST(SourceReader, PermissionDeniedForAnUnprivilegedUser) {
    TempDir d;
    std::string p = d.File("secret.csv", "a\n");
    ::chmod(p.c_str(), 0);
    ::chmod(d.Path().c_str(), 0755);
    EXPECT_TRUE(korvane::test::AsUser([&] {
        SourceText t;
        Outcome o = ReadSourceFile(p, Charset::Ansi, t);
        return !o.ok() && Say(o) == J("アクセスは許可されていない");
    }));
}

TEST(SourceReader, FromBytesFollowsTheClipboardRule) {
    EXPECT_EQ(SourceText::FromBytes("").View(), "\n");
    EXPECT_EQ(SourceText::FromBytes("a,b").View(), "a,b\n");
    EXPECT_EQ(SourceText::FromBytes(std::string("x\0y", 3)).View(), "x\n");
}

TEST(SourceReader, Utf8Conversion) {
    EXPECT_EQ(ConvertUtf8("\xEF\xBB\xBF" "品名,€\xFF"), J("品名,") + "&#x20AC;?\n");
    EXPECT_EQ(ConvertUtf8("a\xE3\x81"), "a??\n");
    EXPECT_EQ(ConvertUtf8(""), "\n");
}

namespace {

// The pieces `next` gives (a source's or a reader's Next) joined, to the empty piece at the end.
template <class Next>
std::string JoinAll(Next next) {
    std::string all;
    for (;;) {
        std::string_view piece;
        if (!next(piece).ok()) return "<failed>";
        if (piece.empty()) return all;
        all += piece;
    }
}

// The text of `kind` a source gives, joined.
std::string JoinPieces(TextSource& source, TextSource::Kind kind, bool dropTabs) {
    if (!source.Begin(kind, dropTabs).ok()) return "<no start>";
    return JoinAll([&](std::string_view& piece) { return source.Next(piece); });
}

// The same, read a piece ahead on a thread of its own.
std::string JoinPiecesAhead(TextSource& source, TextSource::Kind kind, bool dropTabs) {
    ReadAhead reader(source, kind, dropTabs);
    if (!reader.Begun().ok()) return "<no start>";
    return JoinAll([&](std::string_view& piece) { return reader.Next(piece); });
}

}  // namespace

// A pass read ahead may be left at any piece: the reader stops, and the next pass reads the
// text from its start. A file changed while it is read ahead fails the pass, as it does when read
// in the caller's thread.
TEST(SourceReader, ReadAheadStopsWhereItIsLeftAndPassesOnFailures) {
    TempDir d;
    std::string text;
    for (int i = 0; i < 4000; ++i) text += J("東京,大阪,") + std::to_string(i) + "\r\n";
    const std::string path = d.File("in.csv", text);
    TextSource source(64);
    ASSERT_TRUE(source.OpenFile(path, Charset::Ansi).ok());
    const std::string expected = Cp932ToUtf8(text, true);
    for (int left : {0, 1, 2, 3, 50}) {
        ReadAhead reader(source, TextSource::Kind::Utf8, true);
        ASSERT_TRUE(reader.Begun().ok());
        std::string_view piece;
        for (int k = 0; k < left; ++k) ASSERT_TRUE(reader.Next(piece).ok());
    }
    EXPECT_EQ(JoinPiecesAhead(source, TextSource::Kind::Utf8, true), expected);

    ReadAhead reader(source, TextSource::Kind::Utf8, true);
    ASSERT_TRUE(reader.Begun().ok());
    std::string_view piece;
    ASSERT_TRUE(reader.Next(piece).ok());
    text[text.size() / 2] = 'X';  // the same size, another byte
    WriteFile(path, text);
    Outcome read;
    do read = reader.Next(piece);
    while (read.ok() && !piece.empty());
    EXPECT_EQ(read.message, Message::ChangedWhileRead);
    EXPECT_TRUE(piece.empty());
    EXPECT_TRUE(reader.Next(piece).ok() && piece.empty());  // nothing more after a failure
}

// A file is read in pieces: whatever their size, they join into the text that the whole-text
// conversions make of the file's bytes (DecodeWhole), and into its UTF-8 copy, in every
// mode. Characters, surrogate pairs, marks, stray bytes, a dropped byte inside a character and
// the end of the text fall on the edges of pieces.
TEST(SourceReader, TextInPiecesIsTheTextReadWhole) {
    TempDir d;
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    auto withLineFeed = [](std::string s) {
        if (s.empty() || s.back() != '\n') s += '\n';
        return s;
    };
    const std::string utf16 = Utf16(u"東京,\U0001F600\xD800x\xFEFF\r\nｱ\t\xDC00\U00020BB7,y\r\n");
    std::string big = utf16;
    for (std::size_t i = 0; i < big.size(); i += 2) std::swap(big[i], big[i + 1]);
    const std::string files[] = {
        times(J("東京都,ｱｲ\r\n大阪\t府\r\n") + "\x81\r\x40x\x82\t\x9F" + J("名古屋") + "\r", 4),
        times(J("東京\r\n"), 3) + std::string("a\0b", 3) + J("大阪"),
        "\xEF\xBB\xBF" + times("\xF0\xA0\xAE\xB7,\xEF\xBD\xB1\xE6\x9D\xB1\r\n\xE3\x81x\xEF\xBB\xBFy\xF0\x9F\x98\x80\xC0\xAF\xA5", 4),
        times("\xE3\x81\x82\xE3\x81\x84,\xC2\xA5\n", 5) + std::string("\0tail", 5),
        "\xFF\xFE" + times(utf16, 3) + "z",
        times(Utf16(u"a,b\r\n東京\r\n"), 4) + std::string(7, '\0'),
        times(Utf16(u"a,b\r\n東京\r\n"), 4) + std::string("\0\0\0\0x", 5),
        "\xFE\xFF" + times(big, 3),
    };
    const Charset modes[] = {Charset::Ansi, Charset::Unicode, Charset::Auto, Charset::Utf8, Charset::Detect};
    int file = 0;
    for (const std::string& bytes : files) {
        const std::string path = d.File("in" + std::to_string(file++), bytes);
        for (Charset mode : modes) {
            SCOPED_TRACE(path + " mode " + std::to_string(static_cast<int>(mode)));
            const SourceText whole = DecodeWhole(bytes, mode);
            for (std::size_t pieceBytes : {16, 17, 19, 32, 4096}) {
                SCOPED_TRACE(pieceBytes);
                TextSource source(pieceBytes);
                ASSERT_TRUE(source.OpenFile(path, mode).ok());
                EXPECT_EQ(JoinPieces(source, TextSource::Kind::CodePage, true), whole.View());
                for (bool dropTabs : {false, true}) {
                    std::string expected;
                    if (source.DecidedCharset() == Charset::Utf8) {
                        expected = withLineFeed(CleanUtf8(bytes.substr(0, bytes.find('\0'))));
                    } else if (source.DecidedCharset() == Charset::Unicode) {
                        std::string units = bytes;
                        if (mode == Charset::Detect && HasUtf16BeMark(units)) SwapUtf16Bytes(units.data(), units.size());
                        expected = withLineFeed(Utf16LeToUtf8(units));
                    } else {
                        expected = withLineFeed(Cp932ToUtf8(whole.View(), dropTabs));
                    }
                    EXPECT_EQ(JoinPieces(source, TextSource::Kind::Utf8, dropTabs), expected) << dropTabs;
                    EXPECT_EQ(JoinPiecesAhead(source, TextSource::Kind::Utf8, dropTabs), expected) << dropTabs;
                }
            }
            // The window's reader keeps the same text.
            SourceText read;
            ASSERT_TRUE(ReadSourceFile(path, mode, read).ok());
            EXPECT_EQ(read.View(), whole.View());
        }
    }
}

// The UTF-8 copy of code page text made on decoder threads, a piece each, is the copy the source
// makes itself, whatever the pieces and however many decoders: lead bytes, CRs and TABs (which
// the copy drops) fall on the edges of pieces, and text waits across several. A file changed
// while it is decoded fails the pass as before.
TEST(SourceReader, CopyMadeOnDecodersIsTheSourcesCopy) {
    TempDir d;
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += J("東京都,ｱｲｳ\r\n") + "\x81\r\x40" + std::to_string(i) + "\t\x82\x9F\r";
        text += std::string(static_cast<std::size_t>(i % 7), '\x83') + "\x5C\t\t\r\r\n" + J("大阪\t府") + "\xA0\xFD\n";
        // A run longer than pieces whose every byte waits (kana of two bytes, both high).
        if (i % 50 == 0) {
            for (int k = 0; k < 25; ++k) text += J("あいう");
            text += "\r\n";
        }
    }
    text += "\x88";  // a lead byte at the very end
    const std::string path = d.File("in.csv", text);
    for (std::size_t pieceBytes : {16, 17, 61, 4096}) {
        TextSource source(pieceBytes);
        ASSERT_TRUE(source.OpenFile(path, Charset::Ansi).ok());
        for (bool dropTabs : {false, true}) {
            const std::string expected = JoinPieces(source, TextSource::Kind::Utf8, dropTabs);
            ASSERT_NE(expected, "<failed>");
            for (int decoders : {0, 1, 3}) {
                SCOPED_TRACE(std::to_string(pieceBytes) + " bytes a piece, " + std::to_string(decoders) + " decoders");
                ReadAhead reader(source, TextSource::Kind::Utf8, dropTabs, decoders);
                ASSERT_TRUE(reader.Begun().ok());
                EXPECT_EQ(JoinAll([&](std::string_view& piece) { return reader.Next(piece); }), expected) << dropTabs;
            }
        }
    }
    TextSource source(64);
    ASSERT_TRUE(source.OpenFile(path, Charset::Ansi).ok());
    ReadAhead reader(source, TextSource::Kind::Utf8, true, 2);
    ASSERT_TRUE(reader.Begun().ok());
    std::string_view piece;
    ASSERT_TRUE(reader.Next(piece).ok());
    text[text.size() / 2] ^= 1;  // the same size, another byte
    WriteFile(path, text);
    Outcome read;
    do read = reader.Next(piece);
    while (read.ok() && !piece.empty());
    EXPECT_EQ(read.message, Message::ChangedWhileRead);
    EXPECT_TRUE(reader.Next(piece).ok() && piece.empty());
}
