// The number rule of the HTML5 page: which cells read as numbers, symbols and codes as Japanese
// office files write them, which columns are number columns, and Excel's yen in Shift_JIS text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/page/NumberText.h"

using namespace korvane;

namespace {

struct CellCase {
    std::string_view text;
    CellText kind;
};

constexpr CellText N = CellText::Number, M = CellText::Marked, S = CellText::Symbol, C = CellText::Code,
                   E = CellText::Empty, O = CellText::Other;

constexpr CellCase kCells[] = {
    // Numbers.
    {"1,200", N}, {"１２３", N}, {"￥1,200", N}, {"1,200円", N}, {"△500", N}, {"▲1,000", N},
    {"50%", N}, {"５０％", N}, {"-3.5", N}, {"＋１", N}, {"0", N}, {"０", N}, {"0.5", N}, {"0%", N},
    {"１，２００．５", N}, {"−7", N}, {"－７", N}, {"$12.50", N}, {"＄３", N}, {"¥0", N},
    {"-￥1,200", N}, {"￥-1,200", N}, {".5", N}, {"12,345,678", N}, {"  42 ", N},
    {"\u3000４２\u3000", N}, {"\t7", N}, {"1234567", N}, {"801.69", N}, {"1.5円", N}, {"10", N},
    // Codes: digits that begin with 0 and go on, and runs joined by hyphens or parentheses.
    {"0001", C}, {"0060001", C}, {"00123", C}, {"０００１", C}, {"060-0001", C}, {"03-1234-5678", C},
    {"0120-123-456", C}, {"123-4567", C}, {"０６０－０００１", C}, {"〒060-0001", C}, {"〒 1234567", C},
    {"03(1234)5678", C}, {"(03)1234-5678", C}, {"（０３）１２３４－５６７８", C}, {" 0001 ", C}, {"1-2-3", C},
    // Statistical symbols in the place of a number, alone or up to three times.
    {"－", S}, {"-", S}, {"…", S}, {"x", S}, {"X", S}, {"p", S}, {"r", S}, {"#", S}, {"*", S}, {"･", S},
    {"−", S}, {"―", S}, {"‐", S}, {"ー", S}, {"‥", S}, {"ｘ", S}, {"Ｘ", S}, {"＊", S}, {"＃", S}, {"・", S},
    {"***", S}, {"xx", S}, {" － ", S}, {"\u3000…\u3000", S},
    // A number followed by its mark.
    {"1,234p", M}, {"567r", M}, {"12.5p", M}, {"△3r", M}, {"1,234ｐ", M}, {"９ｒ", M}, {"1,234 p", M},
    // Blank: nothing, or blanks only.
    {"", E}, {" ", E}, {"\u3000", E}, {"\t \u3000", E},
    // Neither.
    {"2024/4/1", O}, {"1.2.3", O}, {"12a", O}, {"円", O}, {"12,34", O}, {"1,2345", O}, {",123", O},
    {"123,", O}, {"1,,000", O}, {"1.", O}, {"1.2,000", O}, {"--1", O}, {"￥￥1", O}, {"￥1円", O},
    {"1%%", O}, {"1 000", O}, {"1e5", O}, {"1\n2", O}, {"% 1", O}, {"△ 500", O}, {"\xEF\xBC", O},
    {"1\xFF", O}, {"12.34a", O}, {"1.5.", O}, {"あ1", O}, {"\xE3\x80", O}, {"00.5", O}, {"0,001", O},
    {"-0001", O}, {"05%", O}, {"1-", O}, {"-1-", O}, {"1--2", O}, {"(03)", C}, {"(3)", O}, {"03()1", O}, {"03(12", O},
    {"〒", O}, {"xxxx", O}, {"x x", O}, {"-x", O}, {"△", O}, {"1pp", O}, {"p1", O}, {"円p", O},
    {"合計", O}, {"x\xFF", O}, {"0001a", O},
};

TEST(NumberText, ReadsCellsAsOfficeFilesWriteThem) {
    for (const CellCase& c : kCells) {
        EXPECT_EQ(ClassifyCellText(c.text), c.kind) << "'" << c.text << "'";
        EXPECT_EQ(ReadsAsNumber(c.text), c.kind == N) << "'" << c.text << "'";
    }
}

// How a number is written, the second output of the same reading: what the machine-readability
// check reports of a number column.
TEST(NumberText, NumberShapes) {
    struct Case {
        const char* text;
        NumberShape shape;
    } cases[] = {
        {"", NumberShape::Empty},         {"　 ", NumberShape::Empty},       {"120", NumberShape::Plain},
        {"-3.5", NumberShape::Plain},     {"0", NumberShape::Zero},          {"0.00", NumberShape::Zero},
        {"1,200", NumberShape::Decorated}, {"１２３", NumberShape::Decorated}, {"12.5%", NumberShape::Decorated},
        {"1,200円", NumberShape::Decorated}, {"△500", NumberShape::Decorated}, {"￥1,200", NumberShape::Decorated},
        {"300人", NumberShape::WithUnit}, {"1,000※1", NumberShape::WithUnit}, {"25(注)", NumberShape::WithUnit},
        {"123p", NumberShape::Marked},    {"－", NumberShape::Dash},         {"-", NumberShape::Dash},
        {"…", NumberShape::Symbol},       {"x", NumberShape::Symbol},        {"***", NumberShape::Symbol},
        {"2024年", NumberShape::Text},    {"3丁目", NumberShape::Text},      {"札幌", NumberShape::Text},
        {"03-1234-5678", NumberShape::Text},
        // As the page reads them: a code is no number, ー is the dash for none.
        {"00123", NumberShape::Text},     {"ー", NumberShape::Dash},         {"1,234 p", NumberShape::Marked},
    };
    for (const Case& c : cases) {
        NumberShape shape = NumberShape::Empty;
        ClassifyCellText(c.text, shape);
        EXPECT_EQ(shape, c.shape) << c.text;
    }
}

TEST(NumberText, NumberColumnsAndExcelYen) {
    // A column's body cells, and whether they make it a number column.
    const struct {
        const char* name;
        std::vector<std::string_view> cells;
        bool number;
    } columns[] = {
        {"numbers and symbols", {"1,200", "－", "…", "x", "35p", "", "***"}, true},
        {"blank, 0 and － side by side", {"", "0", "－"}, true},
        {"marked numbers only", {"1p", "2r"}, true},
        {"symbols without a number", {"－", "x", "…"}, false},
        {"codes", {"0001", "0002", "0010"}, false},
        {"postal codes", {"060-0001", "", "064-0820"}, false},
        {"numbers and a code", {"1", "0001"}, false},
        {"numbers and a word", {"1", "合計"}, false},
        {"nothing filled", {"", " ", "\u3000"}, false},
        {"dates", {"2024/4/1", "令和6年4月1日"}, false},
    };
    for (const auto& column : columns) {
        ColumnTally tally;
        for (std::string_view cell : column.cells) tally.Add(ClassifyCellText(cell));
        EXPECT_EQ(tally.NumberColumn(), column.number) << column.name;
    }

    // Shift_JIS text read as the code page reads it: the backslash before a number is the yen.
    const struct {
        std::string_view text;
        std::string_view yen;  // empty: stays as it is
    } yens[] = {
        {"\\350", "¥350"}, {"\\1,200", "¥1,200"}, {"-\\350", "-¥350"}, {"\\-350", "¥-350"}, {" \\0 ", " ¥0 "},
        {"\\", ""}, {"C:\\350", ""}, {"\\\\350", ""}, {"350\\", ""}, {"\\350円", ""}, {"\\0001", ""},
        {"\\x", ""}, {"a\\b", ""}, {"￥\\1", ""}, {"", ""},
    };
    for (const auto& c : yens) {
        std::string out = "untouched";
        const bool yen = BackslashAsYen(c.text, out);
        EXPECT_EQ(yen, !c.yen.empty()) << c.text;
        EXPECT_EQ(out, yen ? std::string(c.yen) : "untouched") << c.text;
    }
}

}  // namespace
