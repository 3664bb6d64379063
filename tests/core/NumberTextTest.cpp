// The number rule of the HTML5 page: which cells read as numbers as Japanese office files write them.
#include <gtest/gtest.h>

#include <string_view>

#include "core/page/NumberText.h"

using korvane::ReadsAsNumber;

namespace {

// Runs ReadsAsNumber over a table of texts with their expected verdicts. The rule is stricter than
// a check of the characters used: it looks at the order of sign, currency mark, digits and percent
// sign.
struct NumberCase {
    std::string_view text;
    bool number;
};

// Commas must part groups of three, so "12,345,678" passes and "1,2345" fails. One currency mark
// may stand before or after the digits, but "￥1円" has two. Blanks around the number are ignored,
// blanks inside it are not.
constexpr NumberCase kCases[] = {
    // Numbers.
    {"1,200", true}, {"１２３", true}, {"￥1,200", true}, {"1,200円", true}, {"△500", true}, {"▲1,000", true},
    {"50%", true}, {"５０％", true}, {"-3.5", true}, {"＋１", true}, {"00123", true}, {"0", true},
    {"１，２００．５", true}, {"−7", true}, {"－７", true}, {"$12.50", true}, {"＄３", true}, {"¥0", true},
    {"-￥1,200", true}, {"￥-1,200", true}, {".5", true}, {"12,345,678", true}, {"  42 ", true},
    {"\u3000４２\u3000", true}, {"\t7", true}, {"1234567", true}, {"801.69", true},
    // Not numbers.
    {"2024/4/1", false}, {"060-0001", false}, {"03-1234-5678", false}, {"1.2.3", false}, {"12a", false},
    {"円", false}, {"-", false}, {"", false}, {" ", false}, {"12,34", false}, {"1,2345", false}, {",123", false},
    {"123,", false}, {"1,,000", false}, {"1.", false}, {"1.2,000", false}, {"--1", false}, {"￥￥1", false},
    {"￥1円", false}, {"1%%", false}, {"1 000", false}, {"1e5", false}, {"1\n2", false}, {"% 1", false},
    {"△ 500", false}, {"1.5円", true}, {"\xEF\xBC", false}, {"1\xFF", false}, {"12.34a", false}, {"1.5.", false},
    {"あ1", false}, {"\u3000", false}, {"\xE3\x80", false},
};

TEST(NumberText, ReadsAsNumberAsOfficeFilesWriteThem) {
    for (const NumberCase& c : kCases) {
        // The quotes in the message make blank and empty texts visible when a case fails.
        EXPECT_EQ(ReadsAsNumber(c.text), c.number) << "'" << c.text << "'";
    }
}

}  // namespace
