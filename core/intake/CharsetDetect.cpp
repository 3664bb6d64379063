#include "core/intake/CharsetDetect.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/text/Utf8.h"

namespace korvane {

namespace {

// What a pass over `bytes` as UTF-8 finds: the multi-byte sequences that are valid, and the
// stray bytes that begin no valid sequence (each is read as "?").
struct Utf8Survey {
    std::size_t multiByte = 0;
    std::size_t stray = 0;
};

Utf8Survey SurveyUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    Utf8Survey survey;
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs, eight bytes at a time where they are long.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        while (i < n && p[i] < 0x80) ++i;
        if (i == n) break;
        const Utf8Char c = NextUtf8(p, i, n);
        if (c.length == 0) {
            ++survey.stray;
            ++i;
            continue;
        }
        const std::size_t len = static_cast<std::size_t>(c.length);
        ++survey.multiByte;
        i += len;
    }
    return survey;
}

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
    bool ok;
    if (c < 0x80) ok = c == 0x09 || c == 0x0A || c == 0x0D || c >= 0x20;
    else if (c >= 0xD800 && c <= 0xDBFF) {
        m_highPending = true;  // plausible only with the low half that follows
        return;
    } else {
        ok = (c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x4FF) || (c >= 0x2000 && c <= 0x27FF) ||
             (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
             (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xE000 && c <= 0xE757);
    }
    if (ok) ++m_plausible;
}

bool Utf16Tally::LooksLikeUtf16() const {
    if (m_units < 1) return false;
    if (m_zeroHigh == 0 || m_zeroHigh * 128 < m_units) return false;
    if (m_zeroHigh <= m_zeroLow) return false;
    return m_plausible * 10 >= m_units * 9;
}

void Utf8Tally::Add(std::string_view bytes, bool last) {
    std::string joined;
    if (!m_carry.empty()) {
        joined = m_carry;
        joined.append(bytes);
        bytes = joined;
    }
    if (!m_started && (bytes.size() >= 3 || last)) {
        m_started = true;
        m_mark = StartsWithUtf8Mark(bytes);
    }
    // The piece is cut before a byte that can start a character, or after three continuation
    // bytes: no sequence crosses the cut.
    const std::size_t cut = last ? bytes.size() : Utf8Cut(bytes, bytes.size() > 3 ? bytes.size() - 3 : 0);
    const Utf8Survey survey = SurveyUtf8(bytes.substr(0, cut));
    m_multiByte += survey.multiByte;
    m_stray += survey.stray;
    m_carry.assign(bytes.substr(cut));
}

bool Utf8Tally::LooksLikeUtf8() const {
    return m_mark || (m_multiByte > 0 && m_stray * kStrayBytesPer <= m_multiByte);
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
    if (Settled() || TextEnded()) return;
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
    if (m_mode == Charset::Detect && !m_utf8Done) {
        const void* zero = std::memchr(p, 0, n);
        m_utf8Done = zero != nullptr;
        m_utf8.Add(bytes.substr(0, zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p) : n),
                   m_utf8Done || last);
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
    for (; !TextEnded() && i + 1 < n; i += 2) {
        const char16_t unit = static_cast<char16_t>(p[i] | p[i + 1] << 8);
        if (unit == 0) {
            m_textEnd = m_offset + i;
            break;
        }
        m_utf16.Add(unit);
    }
    if (!TextEnded() && i < n) {
        m_oddPending = true;
        m_odd = p[i];
    }
    m_offset += n;
}

Charset CharsetDecision::Decide(bool restZero) const {
    if (Settled()) return Charset::Unicode;
    if (restZero && m_utf16.LooksLikeUtf16()) return Charset::Unicode;
    if (m_mode == Charset::Detect && m_utf8.LooksLikeUtf8()) return Charset::Utf8;
    return Charset::Ansi;
}

}  // namespace korvane
