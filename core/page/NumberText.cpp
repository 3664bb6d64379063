#include "core/page/NumberText.h"

#include "core/text/Utf8.h"

namespace korvane {

namespace {

enum class Kind { Other, Blank, Digit, Group, Point, Sign, Currency, Suffix };

Kind KindOf(char32_t c) {
    if ((c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９')) return Kind::Digit;
    switch (c) {
        case U' ': case U'\t': case U'\u3000': return Kind::Blank;
        case U',': case U'，': return Kind::Group;
        case U'.': case U'．': return Kind::Point;
        case U'+': case U'-': case U'−': case U'＋': case U'－': case U'△': case U'▲': return Kind::Sign;
        case U'¥': case U'￥': case U'$': case U'＄': return Kind::Currency;
        case U'円': case U'%': case U'％': return Kind::Suffix;
        default: return Kind::Other;
    }
}

}  // namespace

bool ReadsAsNumber(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Most cells are no numbers and say so by their first byte: only a digit, a sign, a point, a
    // currency sign or a blank starts one (beyond ASCII: C2 for ¥, E2 for − △ ▲, E3 for the
    // ideographic space, EF for the full-width forms).
    if (n == 0) return false;
    switch (p[0]) {
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        case '+': case '-': case '.': case '$': case ' ': case '\t': case 0xC2: case 0xE2: case 0xE3: case 0xEF: break;
        default: return false;
    }
    std::size_t i = 0;
    // The next character's kind, without taking it; Other for invalid UTF-8 and at the end.
    auto peek = [&](std::size_t& length) {
        if (i >= n) {
            length = 0;
            return Kind::Other;
        }
        if (p[i] < 0x80) {
            length = 1;
            return KindOf(p[i]);
        }
        const Utf8Char c = NextUtf8(p, i, n);
        length = static_cast<std::size_t>(c.length);
        return c.length == 0 ? Kind::Other : KindOf(c.cp);
    };
    std::size_t length = 0;
    while (peek(length) == Kind::Blank) i += length;
    bool sign = false, currency = false;
    for (Kind k = peek(length); (k == Kind::Sign && !sign) || (k == Kind::Currency && !currency); k = peek(length)) {
        (k == Kind::Sign ? sign : currency) = true;
        i += length;
    }
    // The integer part: 1 to 3 digits, then groups of exactly three after each separator; a
    // number without separators may have any count (00123). Then the fraction.
    int digits = 0, groupDigits = 0;
    bool grouped = false;
    for (Kind k = peek(length); k == Kind::Digit || k == Kind::Group; k = peek(length)) {
        if (k == Kind::Group) {
            if (groupDigits == 0 || (grouped ? groupDigits != 3 : groupDigits > 3)) return false;
            grouped = true;
            groupDigits = 0;
        } else {
            ++digits;
            ++groupDigits;
        }
        i += length;
    }
    if (grouped && groupDigits != 3) return false;
    if (peek(length) == Kind::Point) {
        i += length;
        int fraction = 0;
        while (peek(length) == Kind::Digit) {
            ++fraction;
            i += length;
        }
        if (fraction == 0) return false;
        digits += fraction;
    }
    if (digits == 0) return false;
    if (peek(length) == Kind::Suffix) {
        if (currency) return false;
        i += length;
    }
    while (peek(length) == Kind::Blank) i += length;
    return i == n;
}

}  // namespace korvane
