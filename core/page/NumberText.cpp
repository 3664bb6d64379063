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
    // Plain digits, with a decimal point or without, the most common numbers, need no more than
    // a look at each byte.
    auto digitsFrom = [&](std::size_t i) {
        while (i < n && static_cast<unsigned>(p[i] - '0') < 10) ++i;
        return i;
    };
    const std::size_t integer = digitsFrom(0);
    if (integer == n) return true;
    if (integer > 0 && p[integer] == '.' && integer + 1 < n && digitsFrom(integer + 1) == n) return true;
    // Beyond ASCII, E3 starts a number only as the ideographic space E3 80 80.
    if (p[0] == 0xE3 && (n < 3 || p[1] != 0x80 || p[2] != 0x80)) return false;
    switch (p[0]) {
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        case '+': case '-': case '.': case '$': case ' ': case '\t': case 0xC2: case 0xE2: case 0xE3: case 0xEF: break;
        default: return false;
    }
    // One pass, a character at a time: Lead (blanks, then a sign and a currency sign), Integer
    // (digits; a separator starts a Group that needs a digit), Point (needs a digit), Fraction,
    // Suffix (円 % ％), Trail (blanks only).
    enum class State { Lead, Integer, Group, Point, Fraction, Suffix, Trail } state = State::Lead;
    bool sign = false, currency = false, grouped = false;
    int groupDigits = 0;
    // The integer part's last group: 1 to 3 digits before the first separator, exactly 3 after.
    auto groupsEnd = [&] { return !grouped || groupDigits == 3; };
    for (std::size_t i = 0; i < n;) {
        Kind k;
        if (p[i] < 0x80) {
            k = KindOf(p[i]);
            ++i;
        } else {
            const Utf8Char c = NextUtf8(p, i, n);
            if (c.length == 0) return false;
            k = KindOf(c.cp);
            i += static_cast<std::size_t>(c.length);
        }
        switch (state) {
            case State::Lead:
                if (k == Kind::Blank && !sign && !currency) break;
                if (k == Kind::Sign && !sign) sign = true;
                else if (k == Kind::Currency && !currency) currency = true;
                else if (k == Kind::Digit) state = State::Integer, groupDigits = 1;
                else if (k == Kind::Point) state = State::Point;
                else return false;
                break;
            case State::Integer:
                if (k == Kind::Digit) {
                    ++groupDigits;
                } else if (k == Kind::Group) {
                    if (grouped ? groupDigits != 3 : groupDigits > 3) return false;
                    grouped = true;
                    groupDigits = 0;
                    state = State::Group;
                } else if (!groupsEnd()) {
                    return false;
                } else if (k == Kind::Point) {
                    state = State::Point;
                } else if (k == Kind::Suffix && !currency) {
                    state = State::Suffix;
                } else if (k == Kind::Blank) {
                    state = State::Trail;
                } else {
                    return false;
                }
                break;
            case State::Group:
            case State::Point:
                if (k != Kind::Digit) return false;
                if (state == State::Group) groupDigits = 1;
                state = state == State::Group ? State::Integer : State::Fraction;
                break;
            case State::Fraction:
                if (k == Kind::Digit) break;
                if (k == Kind::Suffix && !currency) state = State::Suffix;
                else if (k == Kind::Blank) state = State::Trail;
                else return false;
                break;
            case State::Suffix:
            case State::Trail:
                if (k != Kind::Blank) return false;
                state = State::Trail;
                break;
        }
    }
    if (state == State::Integer) return groupsEnd();
    return state == State::Fraction || state == State::Suffix || state == State::Trail;
}

}  // namespace korvane
