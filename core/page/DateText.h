// Whether a cell is exactly one calendar date, in a Japanese era (和暦) or in the Western
// calendar (西暦), and which day it is, for a page that marks dates for machines.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// A day of the Gregorian calendar.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

// Whether the UTF-8 text `text` is one date and nothing else, and then the day it names in
// `date` (else `date` is left as it was); the forms are these
// forms (digits ASCII or full-width, a number of one or two digits but the Western year's four):
//   令和6年4月1日, 令和元年5月1日 (明治 大正 昭和 平成 令和; blanks may stand before each number)
//   R6.4.1, H31/4/30, S64-1-7 (M T S H R, ASCII or full-width; one separator . / or -, the same
//   twice)
//   2024/4/1, 2024-04-01, 2024.4.1, 2024年4月1日
// An era's year counts from 1 (元年), and a date must lie between the era's first and last
// days, both days of the change belonging to both eras where one era ended on the day the next
// began (明治45年7月30日 and 大正元年7月30日). 明治 dates before 明治6年1月1日 are days of the
// lunisolar calendar Japan kept until then, which no arithmetic maps to the Gregorian: they
// are not read. Impossible dates (令和0年, 平成32年, 2月30日) are no dates.
bool ReadsAsDate(std::string_view text, CalendarDate& date);

// How a date is written.
enum class DateForm : unsigned char {
    None,
    EraKanji,       // 令和6年4月1日, 平成31年度
    EraLetter,      // R6.4.1, H31/4/30
    WesternKanji,   // 2024年4月1日, 2024年度
    WesternSlash,   // 2024/4/1
    WesternHyphen,  // 2024-04-01
    WesternDot,     // 2024.4.1
};
constexpr bool IsEraForm(DateForm f) { return f == DateForm::EraKanji || f == DateForm::EraLetter; }

// The form of the date `text` is, read as ReadsAsDate reads it: one of its dates, or the same
// without the day (令和6年4月, R6.4, 2024/4), without the month (令和6年, 2024年) or a fiscal
// year (令和6年度, 2024年度), which name no day; a year of the era from 1 (元年), a month from 1
// to 12. None for anything else (an impossible day among them).
DateForm ReadDateForm(std::string_view text);

// Appends `date` as HTML writes a date: 2024-04-01.
void AppendIsoDate(std::string& out, CalendarDate date);

}  // namespace korvane
