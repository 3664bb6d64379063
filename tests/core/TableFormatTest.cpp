// The format record's defaults and the two colour helpers.
#include <gtest/gtest.h>

#include "core/page/TableFormat.h"

using namespace korvane;

// Border size, padding and spacing are compared as text, like the colours; only the alignment and
// the collapse flag are typed values.
TEST(TableFormat, Defaults) {
    TableFormat f = TableFormat::Defaults();
    EXPECT_EQ(f.PageBgColor, "#F6F6F6");
    EXPECT_EQ(f.BorderSize, "1");
    EXPECT_EQ(f.LightBorderColor, "#DDDDDD");
    EXPECT_EQ(f.DarkBorderColor, "#808080");
    EXPECT_EQ(f.TableBgColor, "#FFFFFF");
    EXPECT_EQ(f.TableAlign, TableAlignment::Center);
    EXPECT_EQ(f.CellPadding, "1");
    EXPECT_EQ(f.CellSpacing, "1");
    EXPECT_FALSE(f.CollapseBorders);
}

TEST(TableFormat, ColorToHtmlText) {
    // Red sits in the lowest byte of a ColorValue and blue in the third, so the text reverses the
    // bytes: 0x563412 gives 12, 34, 56.
    struct { ColorValue value; const char* text; } cases[] = {
        {0x000000, "#000000"}, {0xFFFFFF, "#FFFFFF"}, {0x0000FF, "#FF0000"},
        {0xFF0000, "#0000FF"}, {0x563412, "#123456"}, {0x00ABCDEF, "#EFCDAB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorToHtmlText(c.value), c.text);
}

TEST(TableFormat, SystemColoursAreResolvedFirst) {
    // The resolver's answer goes through the same byte reversal: 0x80000005 becomes 0x00123456,
    // then "#563412". An unexpected argument would resolve to 0 and fail the comparison.
    auto resolve = [](ColorValue v) -> ColorValue { return v == 0x80000005u ? 0x00123456u : 0; };
    EXPECT_EQ(ColorToHtmlText(0x80000005u, resolve), "#563412");
}

TEST(TableFormat, ColorFromHtmlText) {
    // `sum` adds the three channels: "#123456" gives 18 + 52 + 86 = 156. Surrounding spaces and
    // lower-case digits are accepted.
    struct { const char* text; ColorValue value; int sum; } cases[] = {
        {"#F6F6F6", 0xF6F6F6, 738}, {"#808080", 0x808080, 384}, {"#123456", 0x563412, 156},
        {" #DDDDDD ", 0xDDDDDD, 663}, {"#0000FF", 0xFF0000, 255}, {"#7F7F7E", 0x7E7F7F, 380},
        {"#7F7F7F", 0x7F7F7F, 381}, {"#ffffff", 0xFFFFFF, 765},
    };
    for (const auto& c : cases) {
        ParsedColor p = ColorFromHtmlText(c.text);
        EXPECT_EQ(p.value, c.value) << c.text;
        EXPECT_EQ(p.sum, c.sum) << c.text;
    }
}
