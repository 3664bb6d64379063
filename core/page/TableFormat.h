// The table's look: the nine format values and the colour helpers of the format dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvane {

// Where the page places the table; NotChosen (the dialog's list with no item picked) and any
// other value are written as centred.
enum class TableAlignment : int32_t { NotChosen = -1, Right = 0, Left = 1, Center = 2 };

struct TableFormat {
    std::string PageBgColor;
    std::string BorderSize;
    std::string LightBorderColor;
    std::string DarkBorderColor;
    std::string TableBgColor;
    TableAlignment TableAlign = TableAlignment::Right;
    std::string CellPadding;
    std::string CellSpacing;
    bool CollapseBorders = false;

    // The values every conversion starts from.
    static TableFormat Defaults();

    bool operator==(const TableFormat&) const = default;
};

// Colour values are laid out 0x00BBGGRR; a value with the top bit set names a system colour.
using ColorValue = uint32_t;

// Resolves a system colour (top bit set) to its current 0x00BBGGRR value.
using SystemColorResolver = std::function<ColorValue(ColorValue)>;

// "#RRGGBB" with upper-case digits; a system colour is resolved first (by `resolve`, or to
// black when none is given).
std::string ColorToHtmlText(ColorValue color, const SystemColorResolver& resolve = {});

struct ParsedColor {
    ColorValue value = 0;  // 0x00BBGGRR
    int sum = 0;           // red + green + blue, 0..765
};

// Reads "#RRGGBB" (blanks and control bytes around it ignored); a pair that is not
// hexadecimal reads as 0.
ParsedColor ColorFromHtmlText(std::string_view text);

}  // namespace korvane
