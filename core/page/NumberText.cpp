#include "core/page/NumberText.h"

#include <utility>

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
    // An integer part that begins with 0 is 0 itself: 0001 is a code.
    const std::size_t integer = digitsFrom(0);
    if (integer > 1 && p[0] == '0') return false;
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
    bool zeroFirst = false;  // the integer part began with 0: nothing may follow it in the part
    int groupDigits = 0;
    // The integer part's last group: 1 to 3 digits before the first separator, exactly 3 after.
    auto groupsEnd = [&] { return !grouped || groupDigits == 3; };
    for (std::size_t i = 0; i < n;) {
        char32_t cp;
        if (p[i] < 0x80) {
            cp = p[i];
            ++i;
        } else {
            const Utf8Char c = NextUtf8(p, i, n);
            if (c.length == 0) return false;
            cp = c.cp;
            i += static_cast<std::size_t>(c.length);
        }
        const Kind k = KindOf(cp);
        switch (state) {
            case State::Lead:
                if (k == Kind::Blank && !sign && !currency) break;
                if (k == Kind::Sign && !sign) sign = true;
                else if (k == Kind::Currency && !currency) currency = true;
                else if (k == Kind::Digit) state = State::Integer, groupDigits = 1, zeroFirst = cp == U'0' || cp == U'０';
                else if (k == Kind::Point) state = State::Point;
                else return false;
                break;
            case State::Integer:
                if (zeroFirst && (k == Kind::Digit || k == Kind::Group)) return false;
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

namespace {

// The characters of a cell, one code point at a time; a byte of no valid UTF-8 sequence ends it.
struct Chars {
    const unsigned char* p;
    std::size_t n;
    std::size_t i = 0;
    bool bad = false;
    bool Done() const { return i >= n || bad; }
    char32_t Peek(std::size_t* length = nullptr) const {
        if (p[i] < 0x80) {
            if (length) *length = 1;
            return p[i];
        }
        const Utf8Char c = NextUtf8(p, i, n);
        if (length) *length = static_cast<std::size_t>(c.length);
        return c.length == 0 ? U'\uFFFD' : c.cp;
    }
    char32_t Take() {
        std::size_t length = 0;
        const char32_t c = Peek(&length);
        if (length == 0) {
            bad = true;
            return U'\uFFFD';
        }
        i += length;
        return c;
    }
};

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }

bool IsDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９'); }

bool IsZero(char32_t c) { return c == U'0' || c == U'０'; }

bool IsHyphen(char32_t c) { return c == U'-' || c == U'－' || c == U'‐' || c == U'‑' || c == U'−'; }

bool IsSymbol(char32_t c) {
    switch (c) {
        case U'-': case U'－': case U'−': case U'―': case U'‐': case U'—': case U'ー':
        case U'…': case U'‥':
        case U'x': case U'X': case U'ｘ': case U'Ｘ':
        case U'p': case U'ｐ': case U'r': case U'ｒ':
        case U'#': case U'＃': case U'*': case U'＊':
        case U'･': case U'・':
            return true;
        default:
            return false;
    }
}

bool IsMark(char32_t c) { return c == U'p' || c == U'r' || c == U'ｐ' || c == U'ｒ'; }

}  // namespace

std::string_view TrimBlankEdges(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t from = 0, to = text.size();
    for (;;) {
        if (from < to && (p[from] == ' ' || p[from] == '\t')) ++from;
        else if (to - from >= 3 && text.substr(from, 3) == "\u3000") from += 3;
        else break;
    }
    for (;;) {
        if (to > from && (p[to - 1] == ' ' || p[to - 1] == '\t')) --to;
        else if (to - from >= 3 && text.substr(to - 3, 3) == "\u3000") to -= 3;
        else break;
    }
    return text.substr(from, to - from);
}

namespace {

// One to three of the same symbol.
bool ReadsAsSymbol(std::string_view t) {
    Chars chars{reinterpret_cast<const unsigned char*>(t.data()), t.size()};
    const char32_t first = chars.Take();
    if (chars.bad || !IsSymbol(first)) return false;
    for (int count = 1; !chars.Done(); ++count) {
        if (count == 3 || chars.Take() != first) return false;
    }
    return !chars.bad;
}

// Digit runs joined by hyphens or standing in parentheses, as CellText::Code says.
bool ReadsAsCode(std::string_view t) {
    Chars chars{reinterpret_cast<const unsigned char*>(t.data()), t.size()};
    const bool postal = chars.Peek() == U'〒';
    if (postal) {
        chars.Take();
        if (!chars.Done() && IsBlank(chars.Peek())) chars.Take();
    }
    int runs = 0;
    bool joined = false;       // two runs were joined by a hyphen or a parenthesis
    bool zeroFirst = false;    // the first run begins with 0 and has more digits
    bool afterHyphen = false;  // the last character was a hyphen: a run must follow
    bool afterParen = false;   // the last run was in parentheses
    while (!chars.Done()) {
        char32_t c = chars.Take();
        const bool open = c == U'(' || c == U'（';
        if (open) c = chars.Done() ? U'\uFFFD' : chars.Take();
        if (!IsDigit(c)) return false;
        // A run after another needs a hyphen or a parenthesis between them.
        if (runs > 0 && !afterHyphen && !open && !afterParen) return false;
        if (runs > 0) joined = true;
        int digits = 1;
        const bool zero = IsZero(c);
        while (!chars.Done() && IsDigit(chars.Peek())) {
            chars.Take();
            ++digits;
        }
        if (runs == 0) zeroFirst = zero && digits > 1;
        ++runs;
        afterHyphen = afterParen = false;
        if (open) {
            if (chars.Done()) return false;
            const char32_t close = chars.Take();
            if (close != U')' && close != U'）') return false;
            afterParen = true;
        }
        if (!chars.Done() && IsHyphen(chars.Peek())) {
            chars.Take();
            afterHyphen = true;
        }
    }
    if (chars.bad || afterHyphen) return false;
    return runs > 0 && (joined || zeroFirst || postal);
}

}  // namespace

namespace {

// A Number as a machine reads it: ASCII digits, - at most before them, a point with digits after.
NumberShape NumberWritten(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t start = i;
    bool zero = true;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        if (t[i] != '0') zero = false;
    if (i == start) return NumberShape::Decorated;
    if (i < t.size() && t[i] == '.') {
        const std::size_t fraction = ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (t[i] != '0') zero = false;
        if (i == fraction) return NumberShape::Decorated;
    }
    if (i != t.size()) return NumberShape::Decorated;
    return zero ? NumberShape::Zero : NumberShape::Plain;
}

// The end of the longest prefix of `t` made of the characters a number is written with (digits,
// grouping, a point; before the digits a sign or a currency sign); 0 when it has no digit.
std::size_t NumberPrefix(std::string_view t) {
    Chars chars{reinterpret_cast<const unsigned char*>(t.data()), t.size()};
    bool digit = false;
    std::size_t end = 0;
    while (!chars.Done()) {
        const char32_t cp = chars.Peek();
        if (IsDigit(cp)) {
            digit = true;
        } else if (!(cp == U',' || cp == U'，' || cp == U'.' || cp == U'．' ||
                     ((cp == U'-' || cp == U'△' || cp == U'▲' || cp == U'¥' || cp == U'￥' || cp == U'$') && !digit))) {
            break;
        }
        chars.Take();
        if (chars.bad) break;
        end = chars.i;
    }
    return digit ? end : 0;
}

// Whether the trimmed `t`, which is no number, is one followed by a unit or a note mark.
bool NumberWithUnit(std::string_view t) {
    const std::size_t end = NumberPrefix(t);
    if (end == 0 || !ReadsAsNumber(t.substr(0, end))) return false;
    const std::string_view suffix = TrimCellBlanks(t.substr(end));
    // A note mark after a number: ※1, *1, (注), （注1）.
    if (suffix.starts_with("※") || suffix.starts_with("*") || suffix.starts_with("＊") || suffix.starts_with("(注") ||
        suffix.starts_with("（注"))
        return true;
    // A unit: a few characters, none of them a digit; a year, month or day makes a date.
    Chars chars{reinterpret_cast<const unsigned char*>(suffix.data()), suffix.size()};
    std::size_t count = 0;
    while (!chars.Done()) {
        const char32_t cp = chars.Take();
        if (IsDigit(cp) || cp == U' ' || cp == U'　' || cp == U'/' || cp == U'-' || cp == U':') return false;
        ++count;
    }
    if (chars.bad || count == 0 || count > 4) return false;
    for (std::string_view noUnit : {"年", "月", "日", "時", "号", "丁目", "番"})
        if (suffix.starts_with(noUnit)) return false;
    return true;
}

}  // namespace

CellText ClassifyCellText(std::string_view text) {
    if (ReadsAsNumber(text)) return CellText::Number;
    const std::string_view t = TrimCellBlanks(text);
    if (t.empty()) return CellText::Empty;
    // Most cells that are not numbers are words and say so by their first byte: a symbol, a
    // marked number or a code starts with an ASCII digit or sign, or beyond ASCII with E2 (dashes
    // and dots), E3 (ー ・ 〒) or EF (the full-width forms).
    const unsigned char first = static_cast<unsigned char>(t[0]);
    if (first >= 0x80 && first != 0xE2 && first != 0xE3 && first != 0xEF) return CellText::Other;
    // Of E3 only 〒 (E3 80 92) and ー ・ (E3 83 BC, BB) may start one: kana start most words.
    if (first == 0xE3 && (t.size() < 3 || !((t[1] == '\x80' && t[2] == '\x92') || (t[1] == '\x83' && (t[2] == '\xBB' || t[2] == '\xBC')))))
        return CellText::Other;
    if (ReadsAsSymbol(t)) return CellText::Symbol;
    // A number followed by its mark: the mark is one character of one byte or of three.
    for (std::size_t length : {std::size_t{1}, std::size_t{3}}) {
        if (t.size() <= length) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(t.data());
        const Utf8Char c = NextUtf8(p, t.size() - length, t.size());
        if (c.length == static_cast<int>(length) && IsMark(c.cp) && ReadsAsNumber(t.substr(0, t.size() - length)))
            return CellText::Marked;
    }
    if (ReadsAsCode(t)) return CellText::Code;
    return CellText::Other;
}

CellText ClassifyCellText(std::string_view text, NumberShape& shape) {
    const CellText kind = ClassifyCellText(text);
    switch (kind) {
        case CellText::Empty: shape = NumberShape::Empty; break;
        case CellText::Number: shape = NumberWritten(TrimCellBlanks(text)); break;
        case CellText::Marked: shape = NumberShape::Marked; break;
        case CellText::Symbol: {
            const std::string_view t = TrimCellBlanks(text);
            Chars chars{reinterpret_cast<const unsigned char*>(t.data()), t.size()};
            const char32_t c = chars.Take();
            shape = c == U'-' || c == U'－' || c == U'−' || c == U'―' || c == U'‐' || c == U'—' || c == U'ー' ? NumberShape::Dash
                                                                                                             : NumberShape::Symbol;
            break;
        }
        case CellText::Code: shape = NumberShape::Text; break;
        case CellText::Other: shape = NumberWithUnit(TrimCellBlanks(text)) ? NumberShape::WithUnit : NumberShape::Text; break;
    }
    return kind;
}

bool BackslashAsYen(std::string_view text, std::string& yen) {
    // A currency sign stands before the digits, after blanks and a sign at most: the bytes
    // before it are looked at, and most cells say by their first byte that they hold none.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    for (;;) {
        if (at >= text.size()) return false;
        const unsigned char b = p[at];
        if (b == '\\') break;
        if (b == ' ' || b == '\t' || b == '+' || b == '-') {
            ++at;
            continue;
        }
        // − △ ▲, the ideographic space, ＋ －.
        const std::string_view three = text.substr(at, 3);
        if (three == "\u2212" || three == "\u25B3" || three == "\u25B2" || three == "\u3000" || three == "\uFF0B" ||
            three == "\uFF0D") {
            at += 3;
            continue;
        }
        return false;
    }
    if (text.find('\\', at + 1) != std::string_view::npos) return false;
    std::string candidate;
    candidate.reserve(text.size() + 1);
    candidate.append(text.substr(0, at)).append("\u00A5").append(text.substr(at + 1));
    if (!ReadsAsNumber(candidate)) return false;
    yen = std::move(candidate);
    return true;
}

}  // namespace korvane
