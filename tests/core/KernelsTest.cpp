// The fast loops (core/text/kernels): each against its plain loop, on a table of cases and on
// random bytes at every offset and length across the blocks they read, every branch of each.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/intake/CharsetDetect.h"
#include "core/text/kernels/ByteRuns.h"
#include "core/text/kernels/SpecialBytes.h"
#include "core/text/kernels/TextForms.h"
#include "core/text/kernels/Utf8Lanes.h"
#include "core/text/kernels/Words.h"

namespace korvane::kernels {
namespace {

using Bytes = std::vector<unsigned char>;

// A small generator of our own, so that every machine (either byte order) draws the same bytes.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t Below(std::uint32_t bound) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>((m_state >> 33) % bound);
    }
    unsigned char From(std::string_view alphabet) {
        return static_cast<unsigned char>(alphabet[Below(static_cast<std::uint32_t>(alphabet.size()))]);
    }

private:
    std::uint64_t m_state;
};

// Bytes drawn from `alphabet`, its first byte weighted `common` times over the others.
Bytes Drawn(Draw& draw, std::size_t size, std::string_view alphabet, unsigned common) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = draw.Below(common + 1) != 0 ? static_cast<unsigned char>(alphabet[0]) : draw.From(alphabet);
    }
    return bytes;
}

std::string Shown(const unsigned char* p, std::size_t n) {
    std::string s;
    char hex[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", p[i]);
        s += hex;
    }
    return s;
}

// The arenas the differential runs over: longer than two blocks of 64 bytes, so that offsets and
// lengths cross the 8-, 16- and 64-byte blocks the kernels read; every offset up to kOffsets
// and every length that fits. Bytes outside the range a kernel is given are drawn too, so a
// kernel that reads past its range gives another answer than the plain loop, which does not.
constexpr std::size_t kArena = 160;
constexpr std::size_t kOffsets = 20;
constexpr int kTrials = 24;

// Runs `same(p, offset, length)` over `trials` arenas made by `make(draw)`, at every offset and
// length; stops at the first that returns false, saying where.
void EveryOffsetAndLength(const char* kernel, const std::function<Bytes(Draw&)>& make,
                          const std::function<bool(const unsigned char*, std::size_t, std::size_t)>& same,
                          int trials = kTrials) {
    Draw draw(0x5EED);
    for (int t = 0; t < trials; ++t) {
        const Bytes arena = make(draw);
        for (std::size_t offset = 0; offset < kOffsets; ++offset) {
            for (std::size_t length = 0; offset + length <= arena.size(); ++length) {
                if (!same(arena.data(), offset, length)) {
                    ADD_FAILURE() << kernel << " differs from its plain loop: trial " << t << ", offset " << offset
                                  << ", length " << length << ", bytes " << Shown(arena.data() + offset, length);
                    return;
                }
            }
        }
    }
}

// Arenas with a background byte and, in the first trials, one other byte planted at each
// position in turn; random ones from the alphabet after them.
std::function<Bytes(Draw&)> Planted(std::string_view alphabet, unsigned common) {
    auto trial = std::make_shared<std::size_t>(0);
    return [alphabet = std::string(alphabet), common, trial](Draw& draw) {
        const std::size_t t = (*trial)++;
        if (t < 4) {
            Bytes bytes(kArena, static_cast<unsigned char>(alphabet[0]));
            for (std::size_t at = t; at < kArena; at += 5 + t) bytes[at] = draw.From(std::string_view(alphabet).substr(1));
            return bytes;
        }
        return Drawn(draw, kArena, alphabet, common);
    };
}

TEST(Kernels, WordsOfFewBytes) {
    const unsigned char abc[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    EXPECT_EQ(plain::FewBytes(abc, 0), kBlanks);
    EXPECT_EQ(plain::FewBytes(abc, 3), 0x2020202020636261ull);
    EXPECT_EQ(plain::FewBytes(abc, 7), 0x2067666564636261ull);
    EveryOffsetAndLength("FewBytes", Planted(std::string("a\x80\xFF\x00 ", 5), 3),
                         [](const unsigned char* p, std::size_t offset, std::size_t length) {
                             if (length >= 8) return true;
                             const std::uint64_t want = plain::FewBytes(p + offset, length);
                             return fast::FewBytes<Branch::Native>(p + offset, length) == want &&
                                    fast::FewBytes<Branch::Portable>(p + offset, length) == want;
                         });
    Draw draw(3);
    for (int t = 0; t < 2000; ++t) {
        const std::uint32_t form = draw.Below(0xFFFFFFFFu);
        char want[4] = {}, native[4] = {}, portable[4] = {};
        plain::PutThreeBytes(want, form);
        fast::PutThreeBytes<Branch::Native>(native, form);
        fast::PutThreeBytes<Branch::Portable>(portable, form);
        ASSERT_EQ(std::string_view(native, 3), std::string_view(want, 3)) << form;
        ASSERT_EQ(std::string_view(portable, 3), std::string_view(want, 3)) << form;
    }
}

TEST(Kernels, AsciiRuns) {
    const auto* sample = reinterpret_cast<const unsigned char*>("plain ascii text, then \xE3\x81\x82 and more");
    EXPECT_EQ(plain::SkipAscii(sample, 0, 40), 23u);
    EXPECT_EQ(plain::SkipAscii(sample, 23, 40), 23u);
    EXPECT_EQ(plain::SkipAscii(sample, 0, 10), 10u);
    char copy[kArena] = {};
    char* end = copy;
    EXPECT_EQ(plain::CopyKeptAscii(end, sample, 0, 40, '\r', '\t'), 16u);  // two whole words, the third has E3
    EXPECT_EQ(std::string_view(copy, static_cast<std::size_t>(end - copy)), "plain ascii text");
    EXPECT_EQ(plain::PrintableAsciiWords(reinterpret_cast<const unsigned char*>("12345678a&b....."), 0, 16, false), 8u);
    EXPECT_EQ(plain::PrintableAsciiWords(reinterpret_cast<const unsigned char*>("12345678a&b....."), 0, 16, true), 16u);

    const std::string ascii("a \x7F\x80\xFF\x00~", 7);
    EveryOffsetAndLength("SkipAscii", Planted(ascii, 12), [](const unsigned char* p, std::size_t offset, std::size_t length) {
        return fast::SkipAscii(p, offset, offset + length) == plain::SkipAscii(p, offset, offset + length);
    });
    EveryOffsetAndLength("CopyKeptAscii", Planted("a\r\t\x80\xE3,\n", 12),
                         [](const unsigned char* p, std::size_t offset, std::size_t length) {
                             for (const unsigned char drop2 : {'\t', '\r'}) {
                                 char want[kArena + 8] = {}, got[kArena + 8] = {};
                                 char* wa = want;
                                 char* wb = got;
                                 const std::size_t a = plain::CopyKeptAscii(wa, p, offset, offset + length, '\r', drop2);
                                 const std::size_t b = fast::CopyKeptAscii(wb, p, offset, offset + length, '\r', drop2);
                                 if (a != b || wa - want != static_cast<std::ptrdiff_t>(a - offset) ||
                                     std::string_view(want, a - offset) != std::string_view(got, b - offset))
                                     return false;
                             }
                             return true;
                         });
    const std::string printable("a&<>\"\x1F\x20\x7E\x7F\x80\t\xE3", 12);
    EveryOffsetAndLength("PrintableAsciiWords", Planted(printable, 16),
                         [](const unsigned char* p, std::size_t offset, std::size_t length) {
                             for (const bool raw : {false, true}) {
                                 if (fast::PrintableAsciiWords(p, offset, offset + length, raw) !=
                                     plain::PrintableAsciiWords(p, offset, offset + length, raw))
                                     return false;
                             }
                             return true;
                         });
    EveryOffsetAndLength("HasHighOrMarkup", Planted(printable, 40),
                         [](const unsigned char* p, std::size_t offset, std::size_t length) {
                             const std::string_view text(reinterpret_cast<const char*>(p) + offset, length);
                             for (const bool high : {false, true}) {
                                 for (const bool markup : {false, true}) {
                                     const bool want = plain::HasHighOrMarkup(text, high, markup);
                                     if (fast::HasHighOrMarkup<Branch::Native>(text, high, markup) != want ||
                                         fast::HasHighOrMarkup<Branch::Portable>(text, high, markup) != want)
                                         return false;
                                 }
                             }
                             return true;
                         });
}

TEST(Kernels, ZeroUnitsAndStopBytes) {
    const unsigned char units[] = {'a', 0, 0, 'b', 0, 0, 'c', 0};
    EXPECT_EQ(plain::FindZeroUnit(units, 0, 8), 4u);  // 00 00 at 1 and 2 straddles two units
    EXPECT_EQ(plain::FindZeroUnit(units, 1, 8), 1u);
    EXPECT_EQ(plain::FindZeroUnit(units, 0, 3), 2u);  // no whole unit after the first: stops at 2
    const auto* csv = reinterpret_cast<const unsigned char*>("abc\"def,g\r\n");
    EXPECT_EQ(plain::FindFirstOf3(csv, csv + 11, ',', '\n', '\r') - csv, 7);
    EXPECT_EQ(plain::FindFirstOf3(csv, csv + 11, '"', '\n', '\r') - csv, 3);
    EXPECT_EQ(plain::FindFirstOf3(csv, csv + 3, '"', '\n', '\r') - csv, 3);

    EveryOffsetAndLength("FindZeroUnit", Planted(std::string("a\x00\x01\xFF", 4), 6),
                         [](const unsigned char* p, std::size_t offset, std::size_t length) {
                             return fast::FindZeroUnit(p, offset, offset + length) == plain::FindZeroUnit(p, offset, offset + length);
                         });
    EveryOffsetAndLength("FindFirstOf3", Planted("a,\t\"\n\r", 20), [](const unsigned char* p, std::size_t offset, std::size_t length) {
        const unsigned char* end = p + offset + length;
        for (const unsigned char first : {',', '"', '\t'}) {
            const unsigned char* want = plain::FindFirstOf3(p + offset, end, first, '\n', '\r');
            if (fast::FindFirstOf3<Branch::Native>(p + offset, end, first, '\n', '\r') != want ||
                fast::FindFirstOf3<Branch::Portable>(p + offset, end, first, '\n', '\r') != want)
                return false;
        }
        return true;
    });
}

// Every index a finder gives, up to and including the first `size`, and one call after it.
template <class Finder>
std::vector<std::size_t> Found(const unsigned char* p, std::size_t size, const unsigned char* kind) {
    Finder finder(p, size, kind);
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at != size;) found.push_back(at = finder.Next());
    found.push_back(finder.Next());
    return found;
}

TEST(Kernels, SpecialBytes) {
    // The kind tables the splitter uses (four and three special bytes), one with five (past
    // the vector's four) and one with none.
    struct Kinds {
        const char* name;
        std::string specials;
    };
    const Kinds tables[] = {{"csv", "\n\r\t,"}, {"tab", "\n\r\t"}, {"five", "\n\r\t,;"}, {"none", ""}};
    std::vector<std::array<unsigned char, 256>> kinds;
    for (const Kinds& t : tables) {
        std::array<unsigned char, 256> kind{};
        for (const char c : t.specials) kind[static_cast<unsigned char>(c)] = 1;
        kinds.push_back(kind);
    }
    const auto* line = reinterpret_cast<const unsigned char*>("a,b\tc\r\n");
    EXPECT_EQ(Found<plain::SpecialBytes>(line, 7, kinds[0].data()), (std::vector<std::size_t>{1, 3, 5, 6, 7, 7}));
    EXPECT_EQ(Found<plain::SpecialBytes>(line, 7, kinds[3].data()), (std::vector<std::size_t>{7, 7}));
    EveryOffsetAndLength("SpecialBytes", Planted("a\n\r\t,;\x81", 10), [&](const unsigned char* p, std::size_t offset, std::size_t length) {
        for (const auto& kind : kinds) {
            const auto want = Found<plain::SpecialBytes>(p + offset, length, kind.data());
            if (Found<fast::SpecialBytes<Branch::Native>>(p + offset, length, kind.data()) != want ||
                Found<fast::SpecialBytes<Branch::Portable>>(p + offset, length, kind.data()) != want)
                return false;
        }
        return true;
    }, 12);
}

TEST(Kernels, TextForms) {
    char room[64];
    const auto* markup = reinterpret_cast<const unsigned char*>("a<b>&\"c\"");
    EXPECT_EQ(std::string_view(room, static_cast<std::size_t>(plain::PutAsText(room, markup, 8) - room)),
              "a&lt;b&gt;&amp;&quot;c&quot;");
    char* w = room;
    EXPECT_EQ(plain::PutAsciiAsText(w, reinterpret_cast<const unsigned char*>("x&y\xE3z"), 0, 5), 3u);
    EXPECT_EQ(std::string_view(room, static_cast<std::size_t>(w - room)), "x&amp;y");

    const std::string alphabet("a&<>\"\x80\xE3\x7F\x00", 9);
    EveryOffsetAndLength("PutAsText", Planted(alphabet, 6), [](const unsigned char* p, std::size_t offset, std::size_t length) {
        std::vector<char> want(length * kMaxTextForm + 8), native(want.size()), portable(want.size());
        const std::string_view a(want.data(), static_cast<std::size_t>(plain::PutAsText(want.data(), p + offset, length) - want.data()));
        const std::string_view b(native.data(),
                                 static_cast<std::size_t>(fast::PutAsText<Branch::Native>(native.data(), p + offset, length) - native.data()));
        const std::string_view c(portable.data(), static_cast<std::size_t>(fast::PutAsText<Branch::Portable>(portable.data(), p + offset,
                                                                                                            length) - portable.data()));
        return a == b && a == c;
    });
    EveryOffsetAndLength("PutAsciiAsText", Planted(alphabet, 12), [](const unsigned char* p, std::size_t offset, std::size_t length) {
        std::vector<char> want(length * kMaxTextForm + 8), native(want.size()), portable(want.size());
        char* wa = want.data();
        char* wb = native.data();
        char* wc = portable.data();
        const std::size_t a = plain::PutAsciiAsText(wa, p, offset, offset + length);
        const std::size_t b = fast::PutAsciiAsText<Branch::Native>(wb, p, offset, offset + length);
        const std::size_t c = fast::PutAsciiAsText<Branch::Portable>(wc, p, offset, offset + length);
        const std::string_view sa(want.data(), static_cast<std::size_t>(wa - want.data()));
        return a == b && a == c && sa == std::string_view(native.data(), static_cast<std::size_t>(wb - native.data())) &&
               sa == std::string_view(portable.data(), static_cast<std::size_t>(wc - portable.data()));
    });
}

// Text of the kinds the lanes tell apart: mostly characters that pass (ASCII, kana, kanji, two
// bytes from U+00C0), and now and then one that does not (markup, a control, a noncharacter, a
// surrogate, a cut or stray sequence, a lead byte the lanes leave to the slow loop).
Bytes Utf8Drawn(Draw& draw) {
    static const char* const good[] = {"a", "Z", " ", "\t", "\f", "\xC3\xA9", "\xDF\xBF", "\xE3\x81\x82", "\xE1\x80\x80",
                                       "\xEC\xBF\xBF", "\xEE\x80\x80", "\xEF\xBC\xA1", "\xEF\xB6\xBF"};
    static const char* const bad[] = {"&", "<", ">", "\"", "\n", "\x7F", "\x01", "\xC2\xA0", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                      "\xEF\xB7\x90", "\xEF\xBF\xBE", "\x80", "\xE3\x81", "\xC3", "\xF0\x9F\x98\x80", "\xFF"};
    Bytes bytes;
    while (bytes.size() < kArena) {
        const char* c = draw.Below(40) != 0 ? good[draw.Below(std::size(good))] : bad[draw.Below(std::size(bad))];
        for (; *c != '\0'; ++c) bytes.push_back(static_cast<unsigned char>(*c));
    }
    bytes.resize(kArena);
    return bytes;
}

TEST(Kernels, Utf8Lanes) {
    const auto* kana = reinterpret_cast<const unsigned char*>("  \xE3\x81\x82\xE3\x81\x84 plain a&b\xE3\x81\x82");
    EXPECT_TRUE(plain::PlainLanes(kana + 2, true));
    EXPECT_FALSE(plain::PlainLanes(kana + 2, false));  // the markup byte
    EXPECT_FALSE(plain::PlainLanesAlone(kana + 3, 5, true));  // a continuation byte without its lead
    EXPECT_TRUE(plain::PlainLanesAlone(kana + 2, 6, false));
    EXPECT_FALSE(plain::PlainLanesAlone(kana + 2, 5, false));  // the count cuts a character short

    int passed = 0, failed = 0;
    EveryOffsetAndLength("PlainLanes", Utf8Drawn, [&](const unsigned char* p, std::size_t offset, std::size_t length) {
        if (length != 16 || offset < 2) return true;
        for (const bool raw : {false, true}) {
            const bool want = plain::PlainLanes(p + offset, raw);
            (want ? passed : failed) += 1;
            if (fast::PlainLanes(p + offset, raw) != want) return false;
        }
        return true;
    }, 200);
    EveryOffsetAndLength("PlainLanesAlone", Utf8Drawn, [&](const unsigned char* p, std::size_t offset, std::size_t length) {
        if (length > 16) return true;
        for (const bool raw : {false, true}) {
            const bool want = plain::PlainLanesAlone(p + offset, length, raw);
            (want ? passed : failed) += 1;
            if (fast::PlainLanesAlone<Branch::Native>(p + offset, length, raw) != want ||
                fast::PlainLanesAlone<Branch::Portable>(p + offset, length, raw) != want)
                return false;
        }
        return true;
    }, 200);
    // The draw gives both answers often, so that the comparison says something either way.
    EXPECT_GT(passed, 1000);
    EXPECT_GT(failed, 1000);
}

// The UTF-8 survey reads a piece of 64 bytes or more as two halves side by side; a shorter
// piece is read in one run, its plain loop. A text given whole and in short pieces is counted
// the same, wherever its halves meet (every length and offset of a drawn text).
TEST(Kernels, Utf8SurveySideBySide) {
    const Utf8Tally::Counts none{0, 0, 0};
    Utf8Tally stray;
    stray.Add("\xE3\x81", true);
    EXPECT_EQ(stray.Counted(), (Utf8Tally::Counts{0, 2, 0}));  // a cut sequence at the end is strays
    bool some = false;
    EveryOffsetAndLength("Utf8Tally", Utf8Drawn, [&](const unsigned char* p, std::size_t offset, std::size_t length) {
        const std::string_view text(reinterpret_cast<const char*>(p) + offset, length);
        Utf8Tally whole, pieces;
        whole.Add(text, false);
        for (std::size_t at = 0; at < length; at += 7) pieces.Add(text.substr(at, 7), false);
        if (!(whole.Counted() == pieces.Counted())) return false;
        whole.Add({}, true);
        pieces.Add({}, true);
        some = some || !(whole.Counted() == none);
        return whole.Counted() == pieces.Counted();
    }, 40);
    EXPECT_TRUE(some);
}

}  // namespace
}  // namespace korvane::kernels
