#include "core/check/CellReading.h"

#include <cstddef>
#include <cstdint>

#include "core/text/Cp932Tables.h"
#include "core/text/kernels/ByteRuns.h"
#include "core/text/Utf8.h"

namespace korvane {

namespace {

// The code point at text[i] and its length; an invalid byte reads as U+FFFD of length 1.
Utf8Char At(std::string_view text, std::size_t i) {
    Utf8Char c = NextUtf8(reinterpret_cast<const unsigned char*>(text.data()), i, text.size());
    if (c.length == 0) return {0xFFFD, 1};
    return c;
}

// An ASCII digit or a full-width one; its value in `digit`.
bool IsDigit(char32_t cp, int& digit) {
    if (cp >= U'0' && cp <= U'9') {
        digit = static_cast<int>(cp - U'0');
        return true;
    }
    if (cp >= U'０' && cp <= U'９') {
        digit = static_cast<int>(cp - U'０');
        return true;
    }
    return false;
}

// Reads a run of digits at text[i]; returns how many, their value (capped) in `value`.
int Digits(std::string_view text, std::size_t& i, int& value) {
    int n = 0;
    value = 0;
    while (i < text.size()) {
        const Utf8Char c = At(text, i);
        int d;
        if (!IsDigit(c.cp, d)) break;
        if (value < 100000) value = value * 10 + d;
        i += static_cast<std::size_t>(c.length);
        ++n;
    }
    return n;
}

}  // namespace

bool GivesWesternYear(std::string_view text) {
    const std::string_view t = TrimCellBlanks(text);
    const DateForm form = ReadDateForm(t);
    if (form != DateForm::None) return !IsEraForm(form);
    std::size_t i = 0;
    int value = 0;
    return Digits(t, i, value) == 4 && i == t.size() && value >= 1868 && value <= 2200;
}

namespace {

// Whether each code point of the Basic Multilingual Plane depends on the platform, one bit each,
// made once from the code page 932 tables.
class PlatformTable {
public:
    PlatformTable() {
        for (std::uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
            const std::uint16_t bytes = cp932::kEncode[cp];
            const unsigned lead = bytes >> 8;
            bool depends;
            if (bytes == 0xFFFF) depends = true;           // the code page lacks it
            else if (lead == 0) depends = bytes >= 0x80;   // half-width katakana and the like
            else depends = lead == 0x87 || (lead >= 0xED && lead <= 0xEE) || lead >= 0xF0;  // NEC, IBM, user-defined
            if (depends) m_bits[cp >> 6] |= std::uint64_t{1} << (cp & 63);
        }
    }
    bool Depends(char32_t cp) const { return cp > 0xFFFF || (m_bits[cp >> 6] >> (cp & 63) & 1) != 0; }
    // The bits of the 64 code points from block * 64.
    std::uint64_t Block(unsigned block) const { return m_bits[block]; }

private:
    std::uint64_t m_bits[1024] = {};
};

const PlatformTable& Platform() {
    static const PlatformTable table;
    return table;
}

}  // namespace

std::string PlatformCharacters(std::string_view text) {
    std::string found;
    const PlatformTable& table = Platform();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        // ASCII is skipped a word at a time; the three-byte characters of the Japanese scripts
        // (U+1000 to U+CFFF: kana and kanji) are looked up in the table straight from their bytes,
        // without the general decoder: the characters of almost every cell.
        i = kernels::SkipAscii(p, i, n);
        while (i + 2 < n) {
            const unsigned lead = p[i];
            if (lead - 0xE1u > 0xECu - 0xE1u) break;
            const unsigned second = p[i + 1], third = p[i + 2];
            if (((second ^ 0x80u) | (third ^ 0x80u)) >= 0x40u) break;
            if (table.Block((lead & 0x0Fu) << 6 | (second & 0x3Fu)) >> (third & 0x3Fu) & 1u) break;
            i += 3;
        }
        if (i >= n) break;
        if (p[i] < 0x80) continue;
        const Utf8Char c = At(text, i);
        const std::string_view character = text.substr(i, static_cast<std::size_t>(c.length));
        i += static_cast<std::size_t>(c.length);
        if (c.cp < 0x80) continue;
        if (table.Depends(c.cp) && found.find(character) == std::string::npos) found += character;
    }
    return found;
}

bool IsSpreadName(std::string_view text) {
    int parts = 0;
    bool blank = false;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = At(text, i);
        i += static_cast<std::size_t>(c.length);
        if (c.cp == U' ' || c.cp == U'　') {
            if (parts == 0) return false;
            blank = true;
            continue;
        }
        if (c.cp < 0x80) return false;
        // One character a part: a second one without a blank between is a word, not a spread name.
        if (parts > 0 && !blank) return false;
        ++parts;
        blank = false;
    }
    return parts >= 2 && !blank;
}

bool HasEdgeBlanks(std::string_view text) { return !text.empty() && TrimCellBlanks(text).size() != text.size(); }

bool IsSymbolOnly(std::string_view text) {
    text = TrimCellBlanks(text);
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = At(text, i);
        i += static_cast<std::size_t>(c.length);
        const char32_t cp = c.cp;
        const bool word = (cp >= U'0' && cp <= U'9') || (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') ||
                          (cp >= 0x3041 && cp <= 0x30FF && cp != U'・' && cp != U'ー') || (cp >= 0x3400 && cp <= 0x9FFF) ||
                          (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= U'０' && cp <= U'９') || (cp >= U'Ａ' && cp <= U'Ｚ') ||
                          (cp >= U'ａ' && cp <= U'ｚ') || (cp >= 0xFF66 && cp <= 0xFF9F) || cp >= 0x20000 ||
                          (cp >= 0x00C0 && cp <= 0x024F) || (cp >= 0x0370 && cp <= 0x04FF);
        if (word) return false;
    }
    return true;
}

}  // namespace korvane
