/*
 * Supplies the starting look of a table and converts colours between packed 0x00BBGGRR values and
 * the page's "#RRGGBB" text, whose byte order is the reverse.
 */
#include "core/page/TableFormat.h"

#include <cstdio>

#include "core/text/Blanks.h"

namespace korvane {

TableFormat TableFormat::Defaults() {
    TableFormat f;
    f.PageBgColor = "#F6F6F6";
    f.BorderSize = "1";
    f.LightBorderColor = "#DDDDDD";
    f.DarkBorderColor = "#808080";
    f.TableBgColor = "#FFFFFF";
    f.TableAlign = TableAlignment::Center;
    f.CellPadding = "1";
    f.CellSpacing = "1";
    f.CollapseBorders = false;
    return f;
}

std::string ColorToHtmlText(ColorValue color, const SystemColorResolver& resolve) {
    if (color & 0x80000000u) color = resolve ? resolve(color) : 0;
    char bgr[16];
    // The mask drops the top byte, a resolver's result included, so the text is exactly six
    // digits, as the fixed indexes below need: 0x00FF8000 prints "FF8000" and returns "#0080FF".
    std::snprintf(bgr, sizeof bgr, "%06X", color & 0xFFFFFFu);
    // "BBGGRR" -> "#RRGGBB": red comes first in the text.
    return std::string("#") + bgr[4] + bgr[5] + bgr[2] + bgr[3] + bgr[0] + bgr[1];
}

namespace {
int HexPair(std::string_view t, std::size_t at) {
    int v = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        // A pair cut short counts as 0 whole, even if its first digit is good: "#12345" has blue
        // 0.
        if (i >= t.size()) return 0;
        char c = t[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return 0;
        v = v * 16 + d;
    }
    return v;
}
}  // namespace

ParsedColor ColorFromHtmlText(std::string_view text) {
    text = TrimBlanks(text);
    int red = HexPair(text, 1), green = HexPair(text, 3), blue = HexPair(text, 5);
    ParsedColor c;
    c.value = static_cast<ColorValue>(blue) << 16 | static_cast<ColorValue>(green) << 8 | static_cast<ColorValue>(red);
    // "#FF8000" gives value 0x000080FF and sum 255 + 128 + 0 = 383; black and wholly unreadable
    // text both give 0.
    c.sum = red + green + blue;
    return c;
}

}  // namespace korvane
