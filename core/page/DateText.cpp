#include "core/page/DateText.h"

#include <cstddef>
#include <optional>

#include "core/text/Utf8.h"

namespace korvane {

namespace {

// An era: its names, the Western year before its first, and its first and last days (the last
// of the present era is open). 明治 starts where the Gregorian calendar does in Japan.
struct Era {
    std::u32string_view name;
    char32_t letter;
    int yearBefore;
    CalendarDate first;
    CalendarDate last;
};

constexpr CalendarDate kOpen{9999, 12, 31};

constexpr Era kEras[] = {
    {U"明治", U'M', 1867, {1873, 1, 1}, {1912, 7, 30}},
    {U"大正", U'T', 1911, {1912, 7, 30}, {1926, 12, 25}},
    {U"昭和", U'S', 1925, {1926, 12, 25}, {1989, 1, 7}},
    {U"平成", U'H', 1988, {1989, 1, 8}, {2019, 4, 30}},
    {U"令和", U'R', 2018, {2019, 5, 1}, kOpen},
};

constexpr bool Before(CalendarDate a, CalendarDate b) {
    if (a.year != b.year) return a.year < b.year;
    if (a.month != b.month) return a.month < b.month;
    return a.day < b.day;
}

constexpr int DaysIn(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

constexpr bool Valid(CalendarDate d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= DaysIn(d.year, d.month);
}

// What a date is read from, one token at a time.
struct Token {
    enum Kind : unsigned char { End, Number, EraName, EraLetter, Year, Month, Day, Fiscal, Separator, Blank, Other } kind = End;
    int value = 0;       // a number's value (元 is 1), an era's index
    int digits = 0;      // a number's digits (0 for 元)
    char32_t separator = 0;
};

class Tokens {
public:
    explicit Tokens(std::string_view text) : m_p(reinterpret_cast<const unsigned char*>(text.data())), m_n(text.size()) {}

    Token Next() {
        Token t;
        if (m_i >= m_n) return t;
        char32_t c = Take();
        if (Digit(c) >= 0) {
            t.kind = Token::Number;
            t.value = Digit(c);
            t.digits = 1;
            while (m_i < m_n) {
                const std::size_t at = m_i;
                const int d = Digit(Take());
                if (d < 0) {
                    m_i = at;
                    break;
                }
                // No date needs more than four digits; more would only overflow.
                if (++t.digits > 4) return Token{Token::Other};
                t.value = t.value * 10 + d;
            }
            return t;
        }
        switch (c) {
            case U'元': t.kind = Token::Number, t.value = 1; return t;
            case U'年': t.kind = Token::Year; return t;
            case U'月': t.kind = Token::Month; return t;
            case U'日': t.kind = Token::Day; return t;
            case U'度': t.kind = Token::Fiscal; return t;
            case U' ': case U'\u3000': t.kind = Token::Blank; return t;
            case U'/': case U'／': c = U'/'; break;
            case U'.': case U'．': c = U'.'; break;
            case U'-': case U'－': c = U'-'; break;
            default:
                for (int e = 0; e < static_cast<int>(std::size(kEras)); ++e) {
                    const Era& era = kEras[e];
                    if (c == era.letter || c == era.letter - U'A' + U'Ａ') {
                        t.kind = Token::EraLetter, t.value = e;
                        return t;
                    }
                    if (c == era.name[0] && m_i < m_n && Take() == era.name[1]) {
                        t.kind = Token::EraName, t.value = e;
                        return t;
                    }
                }
                return Token{Token::Other};
        }
        t.kind = Token::Separator;
        t.separator = c;
        return t;
    }

private:
    static int Digit(char32_t c) {
        if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
        if (c >= U'０' && c <= U'９') return static_cast<int>(c - U'０');
        return -1;
    }
    char32_t Take() {
        const Utf8Char c = NextUtf8(m_p, m_i, m_n);
        if (c.length == 0) {
            m_i = m_n;
            return U'\uFFFD';
        }
        m_i += static_cast<std::size_t>(c.length);
        return c.cp;
    }

    const unsigned char* m_p;
    std::size_t m_n;
    std::size_t m_i = 0;
};

// The tokens of a whole date without its blanks, which may stand only before a number that
// follows an era's name, 年 or 月 (令和 6年 4月 1日): at most 7 are needed.
struct Read {
    Token tokens[8];
    int count = 0;
    bool blanks = false;  // blanks were left out
};

bool Tokenize(std::string_view text, Read& read) {
    Tokens tokens(text);
    bool afterBlank = false;
    for (;;) {
        const Token t = tokens.Next();
        if (t.kind == Token::End) return !afterBlank;
        if (t.kind == Token::Other || read.count == static_cast<int>(std::size(read.tokens))) return false;
        if (t.kind == Token::Blank) {
            const Token::Kind before = read.count > 0 ? read.tokens[read.count - 1].kind : Token::End;
            if (before != Token::EraName && before != Token::Year && before != Token::Month) return false;
            read.blanks = afterBlank = true;
            continue;
        }
        if (afterBlank && t.kind != Token::Number) return false;
        afterBlank = false;
        read.tokens[read.count++] = t;
    }
}

bool Short(const Token& t) { return t.kind == Token::Number && t.digits >= 1 && t.digits <= 2; }

// The date `year` of `era` (its first year 1), `month`, `day`, when the era had that day.
std::optional<CalendarDate> EraDate(int era, int year, int month, int day) {
    if (year < 1) return std::nullopt;
    const Era& e = kEras[era];
    const CalendarDate d{e.yearBefore + year, month, day};
    if (!Valid(d) || Before(d, e.first) || Before(e.last, d)) return std::nullopt;
    return d;
}

}  // namespace

namespace {

// Whether `text` (of `n` bytes, 4 at least) may be a date by its first bytes: most cells say
// they are none. A date starts with a digit, an era's letter, or E5 E6 E4 (the eras' first characters) and EF (the full-width
// forms).
// A Western year is four digits and something else after them: a code or a number of digits
// only (00123, 20240401) is none.
bool MayBeDate(const unsigned char* p, std::size_t n) {
    const auto digit = [](unsigned char b) { return static_cast<unsigned>(b - '0') < 10; };
    switch (p[0]) {
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            return n > 4 && digit(p[1]) && digit(p[2]) && digit(p[3]) && !digit(p[4]);
        case 'M': case 'T': case 'S': case 'H': case 'R':
            return p[1] >= '0' && p[1] <= '9';
        // 令 E4 BB A4; 大 E5 A4 A7, 平 E5 B9 B3; 明 E6 98 8E, 昭 E6 98 AD: most words are none.
        case 0xE4: return p[1] == 0xBB && p[2] == 0xA4;
        case 0xE5: return (p[1] == 0xA4 && p[2] == 0xA7) || (p[1] == 0xB9 && p[2] == 0xB3);
        case 0xE6: return p[1] == 0x98 && (p[2] == 0x8E || p[2] == 0xAD);
        // The full-width digits and letters: EF BC 90 to 99, EF BC A1 to BA.
        case 0xEF: return p[1] == 0xBC;
        default: return false;
    }
}

std::optional<CalendarDate> ReadDate(std::string_view text, DateForm* form = nullptr);

}  // namespace

// The day is given back by reference: an optional returned through memory, its flag stored a
// byte at a time and read back whole, would wait for the store on every cell.
bool ReadsAsDate(std::string_view text, CalendarDate& date) {
    // The shortest date is R6.4.1, the longest 令和 元年 １２月 ３１日 with its blanks (of a
    // few more bytes).
    if (text.size() < 6 || text.size() > 48) return false;
    if (!MayBeDate(reinterpret_cast<const unsigned char*>(text.data()), text.size())) return false;
    const std::optional<CalendarDate> read = ReadDate(text);
    if (read) date = *read;
    return read.has_value();
}

namespace {

// The form of a date's tokens: by its first, and the separator of the Western forms.
DateForm FormOf(const Read& read) {
    const Token* t = read.tokens;
    if (read.count < 2) return DateForm::None;
    if (t[0].kind == Token::EraName) return DateForm::EraKanji;
    if (t[0].kind == Token::EraLetter) return DateForm::EraLetter;
    if (t[1].kind == Token::Year) return DateForm::WesternKanji;
    if (t[1].kind != Token::Separator) return DateForm::None;
    return t[1].separator == U'/' ? DateForm::WesternSlash : t[1].separator == U'-' ? DateForm::WesternHyphen : DateForm::WesternDot;
}

// ReadsAsDate past its look at the first bytes, which most cells do not pass: its frame is
// made only for the few that do.
[[gnu::noinline]] std::optional<CalendarDate> ReadDate(std::string_view text, DateForm* form) {
    Read read;
    if (!Tokenize(text, read)) return std::nullopt;
    const Token* t = read.tokens;
    if (form) *form = FormOf(read);
    // 令和6年4月1日 (元年), and 2024年4月1日.
    if (read.count == 7 && t[0].kind == Token::EraName && t[1].kind == Token::Number && t[1].digits <= 2 &&
        t[2].kind == Token::Year && Short(t[3]) && t[4].kind == Token::Month && Short(t[5]) && t[6].kind == Token::Day)
        return EraDate(t[0].value, t[1].value, t[3].value, t[5].value);
    if (read.count == 6 && t[0].kind == Token::Number && t[0].digits == 4 && t[1].kind == Token::Year && Short(t[2]) &&
        t[3].kind == Token::Month && Short(t[4]) && t[5].kind == Token::Day) {
        const CalendarDate d{t[0].value, t[2].value, t[4].value};
        if (Valid(d)) return d;
        return std::nullopt;
    }
    if (read.blanks) return std::nullopt;
    // R6.4.1, and 2024/4/1: one separator, twice.
    if (read.count == 6 && t[0].kind == Token::EraLetter && Short(t[1]) && t[2].kind == Token::Separator && Short(t[3]) &&
        t[4].kind == Token::Separator && t[4].separator == t[2].separator && Short(t[5]))
        return EraDate(t[0].value, t[1].value, t[3].value, t[5].value);
    if (read.count == 5 && t[0].kind == Token::Number && t[0].digits == 4 && t[1].kind == Token::Separator && Short(t[2]) &&
        t[3].kind == Token::Separator && t[3].separator == t[1].separator && Short(t[4])) {
        const CalendarDate d{t[0].value, t[2].value, t[4].value};
        if (Valid(d)) return d;
    }
    return std::nullopt;
}

}  // namespace

DateForm ReadDateForm(std::string_view text) {
    // The shortest is R6.4.
    if (text.size() < 4 || text.size() > 48) return DateForm::None;
    if (!MayBeDate(reinterpret_cast<const unsigned char*>(text.data()), text.size())) return DateForm::None;
    DateForm form = DateForm::None;
    if (ReadDate(text, &form)) return form;
    // A date without its day, or its month, or a fiscal year: the same tokens, fewer of them.
    Read read;
    if (!Tokenize(text, read)) return DateForm::None;
    const Token* t = read.tokens;
    const int n = read.count;
    const auto month = [](const Token& m) { return Short(m) && m.value >= 1 && m.value <= 12; };
    if (t[0].kind == Token::EraName || (t[0].kind == Token::Number && t[0].digits == 4 && n > 1 && t[1].kind == Token::Year)) {
        const int at = t[0].kind == Token::EraName ? 1 : 0;
        if (at == 1 && (n < 2 || t[1].kind != Token::Number || t[1].digits > 2 || t[1].value < 1)) return DateForm::None;
        if (n <= at + 1 || t[at + 1].kind != Token::Year) return DateForm::None;
        const bool year = n == at + 2;
        const bool fiscal = n == at + 3 && t[at + 2].kind == Token::Fiscal;
        const bool yearMonth = n == at + 4 && month(t[at + 2]) && t[at + 3].kind == Token::Month;
        return year || fiscal || yearMonth ? (at == 1 ? DateForm::EraKanji : DateForm::WesternKanji) : DateForm::None;
    }
    if (read.blanks) return DateForm::None;
    // R6.4, and 2024/4.
    if (n == 4 && t[0].kind == Token::EraLetter && Short(t[1]) && t[1].value >= 1 && t[2].kind == Token::Separator && month(t[3]))
        return DateForm::EraLetter;
    if (n == 3 && t[0].kind == Token::Number && t[0].digits == 4 && t[1].kind == Token::Separator && month(t[2])) return FormOf(read);
    return DateForm::None;
}

void AppendIsoDate(std::string& out, CalendarDate date) {
    char text[10];
    const auto put = [&](int at, int value, int digits) {
        for (int k = digits - 1; k >= 0; --k, value /= 10) text[at + k] = static_cast<char>('0' + value % 10);
    };
    put(0, date.year, 4);
    text[4] = '-';
    put(5, date.month, 2);
    text[7] = '-';
    put(8, date.day, 2);
    out.append(text, sizeof text);
}

}  // namespace korvane
