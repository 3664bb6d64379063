// Bytes into text a few at a time: however the bytes come, the pieces join into the whole-text
// conversions. The reader always hands the decoder a full buffer (or the file's end); here the
// bytes come one, two, three or seven at a time, so that every edge falls everywhere, the start
// with its mark included.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/TestUtil.h"
#include "core/intake/CharsetDetect.h"
#include "core/intake/SourceDecoder.h"
#include "support/WholeText.h"
#include "core/text/Cp932.h"

using namespace korvane;
using korvane::test::J;

namespace {

std::string Utf16(std::u16string_view s) {
    std::string b;
    for (char16_t c : s) {
        b += static_cast<char>(c & 0xFF);
        b += static_cast<char>(c >> 8);
    }
    return b;
}

// The text a PieceDecoder makes of `bytes`, given `step` bytes at a time.
std::string DecodeInSteps(const std::string& bytes, Charset charset, bool swap, TextKind kind, std::size_t step) {
    PieceDecoder decoder;
    decoder.Begin(charset, swap, kind, 16);
    std::string all;
    std::size_t at = 0;
    for (int guard = 0; !decoder.Done(); ++guard) {
        if (guard > 10000) return "<stuck>";
        if (decoder.WantsBytes()) {
            const std::size_t count = std::min({step, decoder.RoomSize(), bytes.size() - at});
            bytes.copy(decoder.Room(), count, at);
            at += count;
            decoder.Added(count, at == bytes.size());
        }
        all += decoder.Next();
    }
    return all;
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    Charset charset;  // Ansi, Utf8 or Unicode
    bool swap;
};

}  // namespace

TEST(SourceDecoder, PiecesOfAnySizeJoinIntoTheWholeText) {
    const std::string utf16 = Utf16(u"東京,\U0001F600\xD800x\xFEFF\r\nｱ\t\xDC00\U00020BB7,y");
    std::string big = "\xFF\xFE" + utf16;
    for (std::size_t i = 0; i < big.size(); i += 2) std::swap(big[i], big[i + 1]);
    const std::string zeroBytes = Utf16(u"\u0100\u00FFA\uFF00\u0A00\u000A\u0100\u2000\u0001");
    const DecodeCase cases[] = {
        {"utf16 with its mark", "\xFF\xFE" + utf16 + Utf16(u"\r\n"), Charset::Unicode, false},
        {"utf16 without a mark, an odd last byte", utf16 + "z", Charset::Unicode, false},
        {"utf16 ending at a zero unit", utf16 + std::string("\0\0x\0", 4), Charset::Unicode, false},
        // The zero unit falls in each place of four units read at once.
        {"utf16 of units with a zero byte, up to a zero unit", zeroBytes + std::string("\0\0y\0", 4), Charset::Unicode, false},
        {"the same, a unit later", Utf16(u"A") + zeroBytes + std::string("\0\0y\0", 4), Charset::Unicode, false},
        {"the same, two units later", Utf16(u"AB") + zeroBytes + std::string("\0\0y\0", 4), Charset::Unicode, false},
        {"the same, three units later", Utf16(u"ABC") + zeroBytes + std::string("\0\0y\0", 4), Charset::Unicode, false},
        {"utf16 of a mark alone", "\xFF\xFE", Charset::Unicode, false},
        {"utf16 big endian", big, Charset::Unicode, true},
        {"utf8 with its mark", "\xEF\xBB\xBF\xF0\xA0\xAE\xB7,\xEF\xBD\xB1\xE3\x81x\xEF\xBB\xBFy\xC0\xAF\r\n", Charset::Utf8, false},
        {"utf8 of a mark alone", "\xEF\xBB\xBF", Charset::Utf8, false},
        {"utf8 cut inside a character at its end", "a\xE6\x9D", Charset::Utf8, false},
        {"utf8 beginning with stray continuation bytes", "\x80\xBF\x80\xBF\x80\xE6\x9D\xB1\x80,a\r\n", Charset::Utf8, false},
        {"utf8 ending at a zero byte", std::string("\xE3\x81\x82\n\0tail", 9), Charset::Utf8, false},
        {"code page text ending at a zero byte", J("東京,大阪\r\n") + std::string("x\0y", 3), Charset::Ansi, false},
        {"no bytes", "", Charset::Utf8, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string units = c.bytes;
        if (c.swap) SwapUtf16Bytes(units.data(), units.size());
        const std::string text = c.bytes.substr(0, c.bytes.find('\0'));
        std::string codePage, copy;
        switch (c.charset) {
            case Charset::Unicode:
                codePage = ConvertUtf16Le(units);
                copy = Utf8CopyOf(units, Charset::Unicode);
                break;
            case Charset::Utf8:
                codePage = ConvertUtf8(text);
                copy = Utf8CopyOf(text, Charset::Utf8);
                break;
            default:
                codePage = text;
                EnsureFinalLineFeed(codePage);
                copy = codePage;  // code page bytes are given as they are
                break;
        }
        for (std::size_t step : {1, 2, 3, 7}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(DecodeInSteps(c.bytes, c.charset, c.swap, TextKind::CodePage, step), codePage);
            EXPECT_EQ(DecodeInSteps(c.bytes, c.charset, c.swap, TextKind::Utf8, step), copy);
        }
    }
}

// The UTF-8 copy of code page text given a byte at a time: a character, and a CR or tab that the
// splitter drops inside it, part at every byte.
TEST(SourceDecoder, Utf8CopyOfCodePageTextInPieces) {
    const std::string text = J("東京都,ｱｲ\r\n大阪\t府\r\n") + "\x81\r\x40x\x82\t\x9F" + J("名古屋") + "\r\n";
    for (bool dropTabs : {false, true}) {
        SCOPED_TRACE(dropTabs);
        for (std::size_t step : {1, 2, 5}) {
            SCOPED_TRACE(step);
            Utf8CopyMaker maker;
            maker.Begin(dropTabs);
            std::string all;
            for (std::size_t at = 0; at < text.size(); at += step) all += maker.Add(std::string_view(text).substr(at, step));
            all += maker.Add({});
            EXPECT_TRUE(maker.Ended());
            EXPECT_EQ(all, Utf8CopyOf(text, Charset::Ansi, dropTabs));
        }
    }
}
