// The charset decision's first look made of parts read apart (on threads) against the look in
// order: the same decision for every input, whatever the parts' seams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/TestUtil.h"
#include "core/intake/CharsetDetect.h"
#include "core/intake/ReadWitness.h"
#include "core/intake/TextSource.h"

using namespace korvane;
using korvane::test::TempDir;

namespace {

// The look in order: what CharsetDecision's first look, the UTF-16 statistic put off, decides;
// "second" when a zero byte sends it to a second look.
std::string InOrder(const std::string& bytes, Charset mode) {
    CharsetDecision decision(mode, bytes.size(), true);
    decision.Add(bytes, true);
    if (decision.NeedsSecondLook()) return "second";
    return std::string(CharsetName(decision.Decide(true)));
}

// The same look made of parts cut at `seams` (offsets, rising), each surveyed apart; a part
// begun once the join found the survey out stops its survey, as the threads do.
std::string InParts(const std::string& bytes, Charset mode, const std::vector<std::size_t>& seams) {
    PartsJoined joined(mode, bytes.size());
    std::size_t from = 0;
    std::vector<std::size_t> ends = seams;
    ends.push_back(bytes.size());
    for (std::size_t end : ends) {
        if (end < from || end > bytes.size()) continue;
        PartSurvey part(mode == Charset::Detect);
        if (joined.Utf8Out()) part.StopSurvey();
        // A part is given to its survey in pieces too.
        const std::string_view all = std::string_view(bytes).substr(from, end - from);
        part.Add(all.substr(0, all.size() / 3));
        part.Add(all.substr(all.size() / 3));
        joined.Join(part);
        from = end;
    }
    EXPECT_EQ(joined.JoinedBytes(), bytes.size());
    if (joined.NeedsSecondLook()) return "second";
    return std::string(CharsetName(joined.Decide()));
}

// Seams every `step` bytes.
std::vector<std::size_t> Every(std::size_t step, std::size_t size) {
    std::vector<std::size_t> seams;
    for (std::size_t at = step; at < size; at += step) seams.push_back(at);
    return seams;
}

std::string Repeat(const std::string& s, std::size_t n) {
    std::string all;
    for (std::size_t i = 0; i < n; ++i) all += s;
    return all;
}

std::string Utf16Le(const std::string& ascii) {
    std::string units;
    for (char c : ascii) units += std::string{c, '\0'};
    return units;
}

struct Case {
    const char* name;
    std::string bytes;
};

std::vector<Case> Cases() {
    const std::string kanji = "名前,値\n";             // three-byte sequences
    const std::string sjis = "\x96\xBC\x91\x4F,\x92\x6C\n";  // 名前,値 in Shift_JIS
    return {
        {"empty", ""},
        {"one_byte", "a"},
        {"one_lead", "\xE5"},
        {"two_bytes_mark_cut", "\xEF\xBB"},
        {"utf8_mark_alone", "\xEF\xBB\xBF"},
        {"utf8_mark_then_strays", "\xEF\xBB\xBF" + Repeat("\xFF", 40)},
        {"ascii", Repeat("a,b,c\n", 30)},
        {"utf8", Repeat(kanji, 20)},
        {"utf8_cut_at_the_very_end", Repeat(kanji, 20) + std::string("値").substr(0, 2)},
        {"utf8_lead_at_the_very_end", Repeat(kanji, 20) + "\xF0"},
        {"utf8_bad_sequence_at_every_place", Repeat(kanji, 8) + "\xE5\x80" + Repeat(kanji, 8) + "\xED\xA0\x80" +
                                                 Repeat(kanji, 8) + "\xF4\x90\x80\x80" + Repeat(kanji, 8)},
        {"utf8_strays_at_the_share", Repeat(kanji, 8) + "\xFF"},         // 16 characters, 1 stray: UTF-8
        {"utf8_strays_past_the_share", Repeat(kanji, 8) + "\xFF\xFF"},
        {"continuation_bytes_only", Repeat("\x80\xBF\x90", 30)},
        {"four_byte_sequences", Repeat("\xF0\x9F\x98\x80,", 25)},
        {"four_byte_cut_by_a_lead", Repeat("\xF0\x9F\x98\x80", 10) + "\xF0\x9F\xE5\x90\x8D" + Repeat("\xF0\x9F\x98\x80", 10)},
        {"shift_jis", Repeat(sjis, 40)},
        {"shift_jis_half_width_kana", Repeat("\xB1\xB2\xB3,\xC5\xC6\n", 40)},
        {"shift_jis_then_utf8", Repeat(sjis, 5) + Repeat(kanji, 200)},
        {"utf8_then_shift_jis", Repeat(kanji, 200) + Repeat(sjis, 5)},
        {"zero_byte_first", std::string("\0abc", 4)},
        {"zero_byte_last", Repeat(kanji, 10) + std::string(1, '\0')},
        {"zero_byte_after_shift_jis", Repeat(sjis, 30) + std::string("\0\0", 2) + Repeat(sjis, 3)},
        {"utf16_without_mark", Utf16Le(Repeat("a,b\r\n", 40))},
        {"utf16_odd_length", Utf16Le(Repeat("a,b\r\n", 40)) + "x"},
    };
}

}  // namespace

// Every case, cut at every seam width of a table (the small ones put a seam inside every
// sequence, the mark and a Shift_JIS pair), and at every single offset.
TEST(CharsetParts, SameDecisionAsTheLookInOrder) {
    for (const Case& c : Cases()) {
        for (Charset mode : {Charset::Detect, Charset::Auto}) {
            const std::string expected = InOrder(c.bytes, mode);
            for (std::size_t step : {1, 2, 3, 5, 7, 13, 64, 1000}) {
                EXPECT_EQ(InParts(c.bytes, mode, Every(step, c.bytes.size())), expected)
                    << c.name << " in parts of " << step << ", " << CharsetName(mode);
            }
            for (std::size_t at = 0; at <= c.bytes.size(); ++at) {
                EXPECT_EQ(InParts(c.bytes, mode, {at}), expected) << c.name << " cut at " << at;
            }
        }
    }
}

// Random bytes drawn mostly from the bytes UTF-8 and Shift_JIS are made of, cut at random seams.
TEST(CharsetParts, RandomInputsAndSeams) {
    std::mt19937 random(41);
    const std::string alphabet[] = {"a", "\n", ",", "\x80", "\x9F", "\xA0", "\xBF", "\xC2", "\xDF", "\xE0", "\xE5",
                                    "\xED", "\xEF", "\xF0", "\xF4", "\xF5", "\xFF", "\x81", "\xB1",
                                    "名", "前", "\xF0\x9F\x98\x80", "\x96\xBC"};
    constexpr std::size_t kKinds = sizeof alphabet / sizeof alphabet[0];
    int seconds = 0, utf8 = 0, ansi = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string bytes;
        // Mostly one kind of text, with a few other bytes: near the stray share, both ways.
        const std::size_t length = random() % 300;
        const int strays = static_cast<int>(random() % 20);
        for (std::size_t i = 0; i < length; ++i) {
            const bool odd = static_cast<int>(random() % 100) < strays;
            bytes += odd ? alphabet[random() % kKinds] : (round % 2 ? std::string("名") : std::string("\x96\xBC"));
        }
        if (random() % 50 == 0) bytes.insert(random() % (bytes.size() + 1), 1, '\0');
        std::vector<std::size_t> seams;
        for (std::size_t at = random() % 9; at < bytes.size(); at += 1 + random() % 40) seams.push_back(at);
        for (Charset mode : {Charset::Detect, Charset::Auto}) {
            const std::string expected = InOrder(bytes, mode);
            ASSERT_EQ(InParts(bytes, mode, seams), expected) << "round " << round;
            if (mode == Charset::Detect) (expected == "second" ? seconds : expected == CharsetName(Charset::Utf8) ? utf8 : ansi)++;
        }
    }
    // Each outcome is met often, so that the comparison means something.
    EXPECT_GT(seconds, 40);
    EXPECT_GT(utf8, 400);
    EXPECT_GT(ansi, 400);
}

namespace {

// The decision a TextSource makes of `path` on `threads` threads, with pieces (and so parts)
// of 64 KiB; then a whole pass reads it, which the witness compares with the decision's.
struct Opened {
    Outcome open, pass;
    Charset charset;
    bool swap;
};

Opened OpenWith(const std::string& path, Charset mode, int threads) {
    TextSource source(16);
    source.SetDecisionThreads(threads);
    Opened o{source.OpenFile(path, mode), {}, Charset::Ansi, false};
    o.charset = source.DecidedCharset();
    o.swap = source.SwapsBytes();
    if (!o.open.ok()) return o;
    o.pass = source.Begin(TextSource::Kind::CodePage, false);
    for (std::string_view piece; o.pass.ok();) {
        o.pass = source.Next(piece);
        if (piece.empty()) break;
    }
    return o;
}

}  // namespace

// Files of several 64 KiB blocks: a bad sequence or a cut Shift_JIS pair on every block's seam,
// marks, a zero byte late, and the last block short. The look on three threads and the look in
// order decide alike, and a later pass finds the bytes the witness was shown.
TEST(CharsetParts, FilesDecideAsInOrder) {
    constexpr std::size_t kBlock = ReadWitness::kBlock;
    const std::string kanji = "名前,値\n";
    const std::string sjis = "\x96\xBC\x91\x4F,\x92\x6C\n";
    // `text` repeated to `blocks` blocks and `extra` bytes, then `at(offset)` bytes written in
    // at each block's seam.
    auto make = [&](const std::string& text, std::size_t blocks, std::size_t extra, const std::string& seam,
                    std::size_t before) {
        std::string bytes = Repeat(text, (blocks * kBlock + extra) / text.size() + 1).substr(0, blocks * kBlock + extra);
        for (std::size_t b = 1; b <= blocks && !seam.empty(); ++b) {
            const std::size_t at = b * kBlock - before;
            if (at + seam.size() <= bytes.size()) bytes.replace(at, seam.size(), seam);
        }
        return bytes;
    };
    const Case files[] = {
        {"utf8", make(kanji, 5, 100, "", 0)},
        {"utf8_a_character_on_each_seam", make(kanji, 5, 7, "名", 1)},
        {"utf8_bad_sequence_on_each_seam", make(kanji, 5, 7, "\xE5\x80", 1)},
        {"utf8_continuation_bytes_over_each_seam", make(kanji, 5, 1, "\x80\x80\x80\x80\x80\x80", 3)},
        {"utf8_bad_at_the_very_end", make(kanji, 4, 0, "", 0) + "\xE5\x80"},
        {"utf8_strays_past_the_share", make(kanji, 4, 13, std::string(2000, '\xFF'), 1000)},
        {"shift_jis_pair_cut_on_each_seam", make(sjis, 6, 13, "\x96\xBC", 1)},
        {"ascii_last_block_of_one_byte", make("a,b\n", 3, 1, "", 0)},
        {"zero_byte_in_the_last_block", make(kanji, 4, 10, std::string(1, '\0'), 0)},
        {"utf16_without_mark", make(Utf16Le("a,b\r\n"), 4, 2, "", 0)},
        {"utf16_with_mark", "\xFF\xFE" + make(Utf16Le("a,b\r\n"), 4, 2, "", 0)},
        {"utf16_big_endian_mark", "\xFE\xFF" + make(std::string("\0a\0,\0b\0\r\0\n", 10), 4, 0, "", 0)},
    };
    TempDir d;
    for (const Case& f : files) {
        const std::string path = d.File(f.name, f.bytes);
        for (Charset mode : {Charset::Detect, Charset::Auto}) {
            const Opened inOrder = OpenWith(path, mode, 1);
            const Opened inParts = OpenWith(path, mode, 3);
            ASSERT_TRUE(inOrder.open.ok() && inOrder.pass.ok()) << f.name;
            EXPECT_TRUE(inParts.open.ok()) << f.name << ": " << static_cast<int>(inParts.open.message);
            EXPECT_TRUE(inParts.pass.ok()) << f.name << ": " << static_cast<int>(inParts.pass.message);
            EXPECT_EQ(inParts.charset, inOrder.charset) << f.name << ", " << CharsetName(mode);
            EXPECT_EQ(inParts.swap, inOrder.swap) << f.name;
        }
    }
}

// The digests of blocks read in parts are those a pass in order takes: a pass in order after
// one in parts (and the other way round) agrees on the same bytes and catches one byte changed
// in any block, the short last one too.
TEST(CharsetParts, PartsDigestsAreTheWitnessDigests) {
    const std::size_t kBlock = ReadWitness::kBlock;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    TempDir d;
    const std::string line = "名前,値\n";
    const std::string bytes = Repeat(line, (3 * kBlock + 77) / line.size() + 1).substr(0, 3 * kBlock + 77);
    ASSERT_EQ(bytes.size(), 3 * kBlock + 77);
    const std::string path = d.File("blocks.csv", bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    auto digests = [kBlock](const ReadWitness& w, const std::string& of) {
        std::vector<std::uint64_t> all;
        for (std::size_t at = 0; at < of.size(); at += kBlock) {
            all.push_back(w.BlockDigest(at / kBlock, of.data() + at, std::min(kBlock, of.size() - at)));
        }
        return all;
    };
    for (std::size_t changedAt : {kNone, std::size_t{0}, kBlock + 5, 3 * kBlock + 76}) {
        std::string other = bytes;
        if (changedAt != kNone) other[changedAt] ^= 1;
        const bool same = other == bytes;
        // In parts first, then in order, in pieces that cross the blocks' seams.
        ReadWitness first;
        first.Watch(fd, st, true);
        EXPECT_TRUE(first.SawBlocks(digests(first, other)));
        EXPECT_TRUE(first.EndPass());
        first.BeginPass();
        bool agreed = true;
        for (std::size_t at = 0; at < bytes.size() && agreed; at += 1000) {
            agreed = first.Saw(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at));
        }
        agreed = agreed && first.EndPass();
        EXPECT_EQ(agreed, same) << "changed at " << changedAt;
        // In order first, then in parts.
        ReadWitness second;
        second.Watch(fd, st, true);
        EXPECT_TRUE(second.Saw(bytes.data(), bytes.size()));
        EXPECT_TRUE(second.EndPass());
        second.BeginPass();
        EXPECT_EQ(second.SawBlocks(digests(second, other)) && second.EndPass(), same) << "changed at " << changedAt;
    }
    ::close(fd);
}
