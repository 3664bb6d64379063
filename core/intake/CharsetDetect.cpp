#include "core/intake/CharsetDetect.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/text/Utf8.h"
#include "core/text/kernels/ByteRuns.h"

namespace korvane {

namespace {

// The UTF-8 survey as a state machine over bytes, so that a text is read once, a table lookup a
// byte and no branch on what the byte was: Shift_JIS text, whose bytes start and break off
// sequences at random, would otherwise cost a mispredicted branch every few bytes. It counts as
// NextUtf8 reads: a valid multi-byte sequence is one character; a byte that begins none is one
// stray byte, and reading goes on at the byte after it. A sequence that breaks off has consumed
// only continuation bytes, each of which begins nothing, so the break counts its lead and those
// bytes as strays and then reads the breaking byte afresh.
//
// Byte classes: ASCII; the continuation bytes 80-8F, 90-9F and A0-BF (the narrow second bytes of
// E0, ED, F0 and F4 keep out overlong forms, surrogates and code points past U+10FFFF); bytes
// that begin nothing (C0, C1, F5-FF); and the lead bytes C2-DF, E0, E1-EC/EE-EF, ED, F0, F1-F3, F4.
enum Utf8Class : unsigned char { kAscii, k80, k90, kA0, kNever, kLead2, kE0, kE1, kED, kF0, kF1, kF4, kClasses };

constexpr std::array<unsigned char, 256> MakeUtf8Classes() {
    std::array<unsigned char, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        unsigned char c = kNever;
        if (b < 0x80) c = kAscii;
        else if (b < 0x90) c = k80;
        else if (b < 0xA0) c = k90;
        else if (b < 0xC0) c = kA0;
        else if (b >= 0xC2 && b <= 0xDF) c = kLead2;
        else if (b == 0xE0) c = kE0;
        else if (b == 0xED) c = kED;
        else if (b >= 0xE1 && b <= 0xEF) c = kE1;
        else if (b == 0xF0) c = kF0;
        else if (b >= 0xF1 && b <= 0xF3) c = kF1;
        else if (b == 0xF4) c = kF4;
        classes[static_cast<std::size_t>(b)] = c;
    }
    return classes;
}

// States: waiting for a lead byte, or within a sequence, by the kind of sequence, the bytes
// read of it and the range the next byte must be in.
enum Utf8State : unsigned char {
    kStart,
    kTwoOf2,                         // a two-byte lead read
    kAfterE0, kAfterE1, kAfterED,    // a three-byte lead read
    kThreeOf3,                       // two bytes of three read
    kAfterF0, kAfterF1, kAfterF4,    // a four-byte lead read
    kThreeOf4, kFourOf4,             // two, then three bytes of four read
    kStates
};
// The bytes of the unfinished sequence each state has read.
constexpr unsigned char kConsumed[kStates] = {0, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3};

constexpr std::size_t kStepCount = std::size_t{kStates} * kClasses;

// A transition: the next state in the low four bits, the strays it counts in the next three,
// and a finished character in the top bit.
constexpr unsigned char Step(int next, int strays, bool character) {
    return static_cast<unsigned char>(next | strays << 4 | (character ? 0x80 : 0));
}

constexpr std::array<unsigned char, kStepCount> MakeUtf8Steps() {
    std::array<unsigned char, kStepCount> steps{};
    // From the start: ASCII stays, a byte that begins nothing is a stray, a lead begins.
    unsigned char start[kClasses] = {};
    start[kAscii] = Step(kStart, 0, false);
    start[k80] = start[k90] = start[kA0] = start[kNever] = Step(kStart, 1, false);
    start[kLead2] = Step(kTwoOf2, 0, false);
    start[kE0] = Step(kAfterE0, 0, false);
    start[kE1] = Step(kAfterE1, 0, false);
    start[kED] = Step(kAfterED, 0, false);
    start[kF0] = Step(kAfterF0, 0, false);
    start[kF1] = Step(kAfterF1, 0, false);
    start[kF4] = Step(kAfterF4, 0, false);
    // The continuation bytes each state accepts, and where each leads.
    struct Accept {
        bool c80, c90, cA0;
        unsigned char next;
    };
    const Accept accept[kStates] = {
        {false, false, false, 0},                       // kStart: no sequence
        {true, true, true, Step(kStart, 0, true)},      // kTwoOf2
        {false, false, true, Step(kThreeOf3, 0, false)},  // kAfterE0: A0-BF
        {true, true, true, Step(kThreeOf3, 0, false)},    // kAfterE1
        {true, true, false, Step(kThreeOf3, 0, false)},   // kAfterED: 80-9F
        {true, true, true, Step(kStart, 0, true)},      // kThreeOf3
        {false, true, true, Step(kThreeOf4, 0, false)},   // kAfterF0: 90-BF
        {true, true, true, Step(kThreeOf4, 0, false)},    // kAfterF1
        {true, false, false, Step(kThreeOf4, 0, false)},  // kAfterF4: 80-8F
        {true, true, true, Step(kFourOf4, 0, false)},     // kThreeOf4
        {true, true, true, Step(kStart, 0, true)},      // kFourOf4
    };
    for (int s = 0; s < kStates; ++s) {
        for (int c = 0; c < kClasses; ++c) {
            unsigned char step = start[c];
            const Accept& a = accept[s];
            const bool accepted = (c == k80 && a.c80) || (c == k90 && a.c90) || (c == kA0 && a.cA0);
            if (s == kStart) {
                step = start[c];
            } else if (accepted) {
                step = a.next;
            } else {
                // Broken off: the lead and the continuation bytes read are strays, and this byte
                // is read from the start.
                step = static_cast<unsigned char>(step + (kConsumed[s] << 4));
            }
            steps[static_cast<std::size_t>(s * kClasses + c)] = step;
        }
    }
    return steps;
}

constexpr std::array<unsigned char, 256> kUtf8Classes = MakeUtf8Classes();
constexpr std::array<unsigned char, kStepCount> kUtf8Steps = MakeUtf8Steps();

// The decision of `mode` on a whole file's `bytes`: past the first zero code unit only zero
// bytes may follow, in whole code units.
Charset DecideWhole(std::string_view bytes, Charset mode) {
    CharsetDecision decision(mode);
    decision.Add(bytes, true);
    bool restZero = true;
    if (decision.TextEnded()) {
        const std::size_t whole = bytes.size() & ~std::size_t{1};
        for (std::size_t i = decision.TextEnd() + 2; i < whole && restZero; ++i) restZero = bytes[i] == 0;
    }
    return decision.Decide(restZero);
}

}  // namespace

// The rule: a file in an 8-bit code page holds no zero bytes at all, while UTF-16 text of any
// language keeps its line ends, separators and digits as code units with a zero high byte. So
// the file is UTF-16LE when it begins with the mark FF FE, or when (1) it has zero bytes in odd
// positions, at least one in every 128 code units, (2) more of them than zero bytes in even
// positions, (3) no zero code unit before its end, and (4) at least 90 % of its code units are
// characters that text is made of (ASCII controls of text and printables, Latin, Greek,
// Cyrillic, punctuation and symbols, kana, CJK ideographs, full-width forms, paired
// surrogates), which Shift_JIS bytes taken in pairs rarely are.
bool LooksLikeUtf16Le(std::string_view bytes) { return DecideWhole(bytes, Charset::Auto) == Charset::Unicode; }

namespace {

// Whether a code unit other than a surrogate is a character that text is made of (see the rule
// above): a bit for each of the 65,536 units, looked up once a unit.
constexpr bool PlausibleUnit(char32_t c) {
    if (c < 0x80) return c == 0x09 || c == 0x0A || c == 0x0D || c >= 0x20;
    return (c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x4FF) || (c >= 0x2000 && c <= 0x27FF) ||
           (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xE000 && c <= 0xE757);
}

constexpr std::array<std::uint64_t, 1024> MakePlausibleUnits() {
    std::array<std::uint64_t, 1024> bits{};
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (PlausibleUnit(c)) bits[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
    return bits;
}

constexpr std::array<std::uint64_t, 1024> kPlausibleUnits = MakePlausibleUnits();

constexpr bool IsSurrogate(char16_t c) { return (c & 0xF800) == 0xD800; }

}  // namespace

void Utf16Tally::Add(char16_t c) {
    ++m_units;
    if (m_highPending) {
        m_highPending = false;
        // A pair is two plausible units; the low half counts for nothing else.
        if (c >= 0xDC00 && c <= 0xDFFF) {
            m_plausible += 2;
            return;
        }
    }
    if ((c >> 8) == 0) ++m_zeroHigh;
    if ((c & 0xFF) == 0) ++m_zeroLow;
    if (c >= 0xD800 && c <= 0xDBFF) {
        m_highPending = true;  // plausible only with the low half that follows
        return;
    }
    if (!IsSurrogate(c) && (kPlausibleUnits[c >> 6] >> (c & 63) & 1) != 0) ++m_plausible;
}

void Utf16Tally::AddUnits(const unsigned char* units, std::size_t count) {
    // Surrogates, and the unit after a high one, take the careful way; every other unit is
    // counted here, where a file of text spends its time.
    std::size_t zeroHigh = 0, zeroLow = 0, plausible = 0, plain = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const char16_t c = static_cast<char16_t>(units[2 * k] | units[2 * k + 1] << 8);
        if (m_highPending || IsSurrogate(c)) {
            Add(c);
            continue;
        }
        ++plain;
        zeroHigh += (c >> 8) == 0;
        zeroLow += (c & 0xFF) == 0;
        plausible += kPlausibleUnits[c >> 6] >> (c & 63) & 1;
    }
    m_units += plain;
    m_zeroHigh += zeroHigh;
    m_zeroLow += zeroLow;
    m_plausible += plausible;
}

bool Utf16Tally::LooksLikeUtf16() const {
    if (m_units < 1) return false;
    if (m_zeroHigh == 0 || m_zeroHigh * 128 < m_units) return false;
    if (m_zeroHigh <= m_zeroLow) return false;
    return m_plausible * 10 >= m_units * 9;
}

bool Utf16Tally::CannotLookLikeUtf16(std::size_t unitsLeft) const {
    // The units that are not text can only grow, but for one: a high surrogate waiting for its
    // low half counts as text once the pair is whole. At most a tenth of all units may be others.
    const std::size_t others = m_units - m_plausible;
    return others > 1 && (others - 1) * 10 > m_units + unitsLeft;
}

namespace {

// One run of the survey's state machine: its state and what it has counted.
struct Utf8Run {
    unsigned state = kStart;
    std::size_t multiByte = 0;
    std::size_t stray = 0;

    void Step(unsigned char byte) {
        const unsigned step = kUtf8Steps[state * kClasses + kUtf8Classes[byte]];
        state = step & 0x0F;
        stray += step >> 4 & 0x07;
        multiByte += step >> 7;
    }
    // Passes over the ASCII at p[at], where no sequence is under way.
    void SkipAscii(const unsigned char* p, std::size_t& at, std::size_t end) const {
        if (state == kStart) at = kernels::SkipAscii(p, at, end);
    }
    void Read(const unsigned char* p, std::size_t at, std::size_t end) {
        while (at < end) {
            SkipAscii(p, at, end);
            for (const std::size_t stop = std::min(end, at + 64); at < stop; ++at) Step(p[at]);
        }
    }
    // The text ends here: a sequence under way is strays, a byte each.
    void End() {
        stray += kConsumed[state];
        state = kStart;
    }
};

constexpr bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

void Utf8Tally::Add(std::string_view bytes, bool last) {
    if (!m_started) {
        m_head.append(bytes.substr(0, 3 - m_head.size()));
        if (m_head.size() == 3 || last) {
            m_started = true;
            m_mark = StartsWithUtf8Mark(m_head);
        }
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    Utf8Run first;
    first.state = m_state;
    Utf8Run second;
    // The machine's next state waits on its last, so a long piece is read as two halves side by
    // side (a fast loop: its plain loop is the one run below, which a short piece takes, and
    // every piece in a build of the plain loops). The second half starts at a byte that is no
    // continuation byte: such a byte breaks off any sequence before it and is read from the
    // start, so the first half ends there as if the text ended, and the second begins as a text does.
    std::size_t middle = n / 2;
    while (middle < n && middle < n / 2 + 4 && IsContinuation(p[middle])) ++middle;
    if (!kernels::kPlainKernels && n >= 64 && middle < n && !IsContinuation(p[middle])) {
        std::size_t a = 0, b = middle;
        while (a < middle && b < n) {
            first.SkipAscii(p, a, middle);
            second.SkipAscii(p, b, n);
            for (std::size_t k = std::min({std::size_t{16}, middle - a, n - b}); k > 0; --k) {
                first.Step(p[a++]);
                second.Step(p[b++]);
            }
        }
        first.Read(p, a, middle);
        first.End();
        second.Read(p, b, n);
    } else {
        std::swap(first, second);
        second.Read(p, 0, n);
    }
    if (last) second.End();
    m_state = static_cast<unsigned char>(second.state);
    m_multiByte += first.multiByte + second.multiByte;
    m_stray += first.stray + second.stray;
}

Utf8Tally::Counts Utf8Tally::Counted() const { return {m_multiByte, m_stray, m_state}; }

bool Utf8Tally::LooksLikeUtf8() const {
    return m_mark || (m_multiByte > 0 && m_stray * kStrayBytesPer <= m_multiByte);
}

bool Utf8Tally::CannotLookLikeUtf8(std::size_t bytesLeft) const {
    // Stray bytes are never taken back; each character to come takes two bytes at least, one of
    // them perhaps the sequence under way.
    if (!m_started || m_mark) return false;
    return m_stray * kStrayBytesPer > m_multiByte + bytesLeft / 2 + 2;
}

void PartSurvey::Add(std::string_view bytes) {
    m_head.append(bytes.substr(0, 3 - std::min<std::size_t>(m_head.size(), 3)));
    m_bytes += bytes.size();
    m_zero = m_zero || std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
    if (!m_survey) return;
    std::size_t at = 0;
    while (!m_begun && at < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        m_begun = !IsContinuation(b);
        if (m_begun) break;
        if (m_leading < 4) m_lead[m_leading] = b;
        ++m_leading;
        ++at;
    }
    if (at < bytes.size()) m_tally.Add(bytes.substr(at), false);
}

void PartsJoined::Join(const PartSurvey& part) {
    // The file's first three bytes, from as many parts as they take.
    if (m_head.size() < 3) {
        m_head.append(part.Head().substr(0, 3 - m_head.size()));
        m_mark = StartsWithUtf8Mark(m_head);
    }
    m_bytes += part.Bytes();
    m_zero = m_zero || part.ZeroMet();
    if (m_mode != Charset::Detect || m_out || part.SurveyStopped()) return;
    // The continuation bytes the part begins with go on from where the part before left off:
    // within three of them any sequence is whole or broken off, and past that each is a stray.
    Utf8Run run;
    run.state = m_state;
    const std::size_t stepped = std::min<std::size_t>(part.Leading(), 4);
    for (std::size_t k = 0; k < stepped; ++k) run.Step(part.Lead(k));
    run.stray += part.Leading() - stepped;
    if (part.Begun()) {
        // Its first other byte breaks off what is under way, and the part's survey reads on.
        run.End();
        const Utf8Tally::Counts counts = part.Counted();
        run.state = counts.state;
        run.multiByte += counts.multiByte;
        run.stray += counts.stray;
    }
    m_state = static_cast<unsigned char>(run.state);
    m_multiByte += run.multiByte;
    m_stray += run.stray;
    // As Utf8Tally::CannotLookLikeUtf8.
    const std::size_t left = m_total - std::min(m_total, m_bytes);
    m_out = m_head.size() == 3 && !m_mark && m_stray * kStrayBytesPer > m_multiByte + left / 2 + 2;
}

Charset PartsJoined::Decide() const {
    if (m_mode != Charset::Detect || m_out) return Charset::Ansi;
    // The text ends: a sequence under way is strays, a byte each.
    const std::size_t stray = m_stray + kConsumed[m_state];
    return m_mark || (m_multiByte > 0 && stray * kStrayBytesPer <= m_multiByte) ? Charset::Utf8 : Charset::Ansi;
}

// A UTF-8 file that a program or a cut in the middle of a character left a stray byte in is
// still UTF-8: one stray byte is allowed for every kStrayBytesPer valid multi-byte characters.
// Shift_JIS text never comes near that: its lead bytes 0x81-0x9F begin no UTF-8 sequence, and
// half-width kana pair up into valid two-byte sequences only by chance.
bool LooksLikeUtf8(std::string_view bytes) {
    Utf8Tally tally;
    tally.Add(bytes, true);
    return tally.LooksLikeUtf8();
}

bool HasUtf16BeMark(std::string_view bytes) { return bytes.starts_with("\xFE\xFF"); }

void SwapUtf16Bytes(char* data, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(data[i], data[i + 1]);
}

// The rule, tested in this order on the whole file:
//   1. UTF-16 (read as Charset::Unicode) when the file begins with the mark FF FE or passes the
//      window's UTF-16 statistic (LooksLikeUtf16Le, the AUTO setting's test), and big endian
//      UTF-16 when it begins with the mark FE FF;
//   2. UTF-8 (Charset::Utf8) when the text before its first zero byte begins with the mark
//      EF BB BF, or is UTF-8 with at least one multi-byte sequence and at most one stray byte
//      for every kStrayBytesPer of them (LooksLikeUtf8);
//   3. otherwise Shift_JIS bytes (Charset::Ansi).
// Plain ASCII is thus Ansi, which reads it the same. Shift_JIS text is rarely valid UTF-8: its
// lead bytes 0x81-0x9F can only continue a UTF-8 sequence, and its two-byte characters fall out
// of step with three-byte UTF-8 ones.
Charset DetectCharset(std::string_view bytes) { return DecideWhole(bytes, Charset::Detect); }

void CharsetDecision::Add(std::string_view bytes, bool last) {
    if (Settled() || TextEnded() || NeedsSecondLook()) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (m_start.size() < 2) {
        m_start.append(bytes.substr(0, 2 - m_start.size()));
        m_littleMark = m_start == "\xFF\xFE";
        m_bigMark = m_mode == Charset::Detect && HasUtf16BeMark(m_start);
        if (Settled()) return;
    }
    // Detect's UTF-8 survey reads the bytes before the first zero byte, which comes no later
    // than the first zero code unit.
    if (m_mode == Charset::Detect && !m_utf8Done && !m_utf8Out) {
        const void* zero = std::memchr(p, 0, n);
        m_utf8Done = zero != nullptr;
        m_zeroMet = m_zeroMet || m_utf8Done;
        m_utf8.Add(bytes.substr(0, zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p) : n),
                   m_utf8Done || last);
        m_utf8Out = !m_utf8Done && m_total != kUnknownSize && m_total >= m_offset + n &&
                    m_utf8.CannotLookLikeUtf8(m_total - m_offset - n);
    }
    if (m_deferred) {
        m_zeroMet = m_zeroMet || std::memchr(p, 0, n) != nullptr;
        m_offset += n;
        return;
    }
    // Code units start at even offsets of the file; a byte left over waits for its partner (the
    // last byte of an odd length belongs to no unit).
    std::size_t i = 0;
    if (m_oddPending && n > 0) {
        m_oddPending = false;
        const char16_t unit = static_cast<char16_t>(m_odd | p[0] << 8);
        i = 1;
        if (unit == 0) {
            m_textEnd = m_offset - 1;
        } else {
            m_utf16.Add(unit);
        }
    }
    if (!TextEnded()) {
        // The units up to the first zero unit.
        const std::size_t end = kernels::FindZeroUnit(p, i, n);
        m_utf16.AddUnits(p + i, (end - i) / 2);
        i = end;
        if (end + 1 < n) m_textEnd = m_offset + end;
    }
    if (!TextEnded() && i < n) {
        m_oddPending = true;
        m_odd = p[i];
    }
    m_offset += n;
}

bool CharsetDecision::Utf8Possible() const {
    return m_mode == Charset::Detect && !m_utf8Out && (!m_utf8Done || m_utf8.LooksLikeUtf8());
}

bool CharsetDecision::Foregone() const {
    // Put off, the UTF-16 statistic is open until the last byte: a zero byte may yet come.
    if (Settled() || TextEnded() || m_deferred || m_total == kUnknownSize || m_total < m_offset || Utf8Possible())
        return false;
    return m_utf16.CannotLookLikeUtf16((m_total - m_offset) / 2 + 1);
}

Charset CharsetDecision::Decide(bool restZero) const {
    if (Settled()) return Charset::Unicode;
    // Put off and never taken up, the statistic has no unit with a zero high byte: not UTF-16.
    if (!m_deferred && restZero && m_utf16.LooksLikeUtf16()) return Charset::Unicode;
    if (m_mode == Charset::Detect && !m_utf8Out && m_utf8.LooksLikeUtf8()) return Charset::Utf8;
    return Charset::Ansi;
}

}  // namespace korvane
