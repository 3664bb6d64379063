// The date rule of the HTML5 page: which cells are exactly one date, in a Japanese era or the
// Western calendar, and which day each is, at the first and last days of every era.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/page/DateText.h"

using namespace korvane;

namespace {

struct DateCase {
    std::string_view text;
    std::string_view day;  // as HTML writes it; empty: no date
};

constexpr DateCase kDates[] = {
    // The forms.
    {"令和6年4月1日", "2024-04-01"}, {"令和元年5月1日", "2019-05-01"}, {"平成31年4月30日", "2019-04-30"},
    {"昭和64年1月7日", "1989-01-07"}, {"R6.4.1", "2024-04-01"}, {"H31.4.30", "2019-04-30"}, {"R6/4/1", "2024-04-01"},
    {"S64-1-7", "1989-01-07"}, {"2024/4/1", "2024-04-01"}, {"2024-04-01", "2024-04-01"}, {"2024年4月1日", "2024-04-01"},
    {"2024.4.1", "2024-04-01"}, {"2024/12/31", "2024-12-31"}, {"令和1年5月1日", "2019-05-01"},
    // Full-width digits, letters and separators; blanks before a number of the written forms.
    {"令和６年４月１日", "2024-04-01"}, {"２０２４年４月１日", "2024-04-01"}, {"Ｒ６．４．１", "2024-04-01"},
    {"２０２４／４／１", "2024-04-01"}, {"令和 6年 4月 1日", "2024-04-01"}, {"令和\u3000元年\u30005月\u30001日", "2019-05-01"},
    {"2024年 4月 1日", "2024-04-01"},
    // The first and last days of each era; a day of change belongs to both eras.
    {"明治6年1月1日", "1873-01-01"}, {"明治5年12月31日", ""}, {"明治元年1月1日", ""}, {"明治45年7月30日", "1912-07-30"},
    {"明治45年7月31日", ""}, {"大正元年7月29日", ""}, {"大正元年7月30日", "1912-07-30"}, {"大正15年12月25日", "1926-12-25"},
    {"大正15年12月26日", ""}, {"昭和元年12月24日", ""}, {"昭和元年12月25日", "1926-12-25"}, {"昭和64年1月7日", "1989-01-07"},
    {"昭和64年1月8日", ""}, {"平成元年1月7日", ""}, {"平成元年1月8日", "1989-01-08"}, {"平成31年4月30日", "2019-04-30"},
    {"平成31年5月1日", ""}, {"令和元年4月30日", ""}, {"令和元年5月1日", "2019-05-01"}, {"M45.7.30", "1912-07-30"},
    {"T1.7.30", "1912-07-30"}, {"S1.12.25", "1926-12-25"}, {"H1.1.8", "1989-01-08"}, {"H1.1.7", ""}, {"R1.4.30", ""},
    {"令和99年12月31日", "2117-12-31"},
    // Impossible dates.
    {"令和0年4月1日", ""}, {"R0.4.1", ""}, {"平成32年1月1日", ""}, {"H32.1.1", ""}, {"2024/2/30", ""}, {"2023/2/29", ""},
    {"2024/2/29", "2024-02-29"}, {"1900/2/29", ""}, {"2000/2/29", "2000-02-29"}, {"2024/13/1", ""}, {"2024/0/1", ""},
    {"2024/4/0", ""}, {"2024/4/31", ""}, {"0000/1/1", ""}, {"令和6年2月30日", ""}, {"昭和65年1月1日", ""},
    // Not exactly one date.
    {"2024/4/1 ", ""}, {" 2024/4/1", ""}, {"2024/4-1", ""}, {"2024/4", ""}, {"24/4/1", ""}, {"20240401", ""},
    {"2024/4/1/1", ""}, {"2024/004/1", ""}, {"R6.4.1日", ""}, {"令和6年4月", ""}, {"令和6年4月1日現在", ""},
    {"令和6.4.1", ""}, {"R6年4月1日", ""}, {"r6.4.1", ""}, {"X6.4.1", ""}, {"R 6.4.1", ""}, {"令和6年4月1", ""},
    {"令和6年 4月1日 ", ""}, {"令和 年4月1日", ""}, {"令6年4月1日", ""}, {"R123.4.1", ""}, {"2024年4月1日(月)", ""},
    {"12345/4/1", ""}, {"2024/4/1\xFF", ""}, {"令和元年元月1日", ""}, {"", ""}, {"1,200", ""}, {"060-0001", ""},
};

TEST(DateText, ReadsDatesAsOfficeFilesWriteThem) {
    for (const DateCase& c : kDates) {
        CalendarDate date{1, 2, 3};
        std::string day;
        if (ReadsAsDate(c.text, date)) AppendIsoDate(day, date);
        else EXPECT_EQ(date, (CalendarDate{1, 2, 3})) << c.text;
        EXPECT_EQ(day, c.day) << "'" << c.text << "'";
    }
}

// How a date is written, the second reading of the same rule: also a date without its day or a
// fiscal year, which the machine-readability check compares down a column.
TEST(DateText, DateForms) {
    constexpr DateForm None = DateForm::None, EraKanji = DateForm::EraKanji, EraLetter = DateForm::EraLetter,
                       Kanji = DateForm::WesternKanji;
    const struct {
        std::string_view text;
        DateForm form;
    } cases[] = {
        {"令和6年4月1日", EraKanji}, {"令和元年5月1日", EraKanji}, {"平成31年度", EraKanji}, {"R6.4.1", EraLetter},
        {"H31/4/30", EraLetter}, {"2024/4/1", DateForm::WesternSlash}, {"2024-04-01", DateForm::WesternHyphen},
        {"2024.4.1", DateForm::WesternDot}, {"２０２４年４月１日", Kanji}, {"令和6年13月1日", None}, {"R6.4/1", None},
        {"令和6年度予算", None},
        // Without the day or the month, a fiscal year; the year of an era from 1, a month from 1 to 12.
        {"令和6年4月", EraKanji}, {"令和6年", EraKanji}, {"R6.4", EraLetter}, {"2024/4", DateForm::WesternSlash},
        {"2024年度", Kanji}, {"2024年", Kanji}, {"2024年4月", Kanji}, {"令和0年度", None}, {"R6.13", None},
        {"2024/13", None}, {"令和元年元月", None},
        // No date: an impossible day, a bare number, words.
        {"2024/2/30", None}, {"2024", None}, {"1,200", None}, {"札幌", None}, {"", None},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDateForm(c.text), c.form) << "'" << c.text << "'";
}

}  // namespace
