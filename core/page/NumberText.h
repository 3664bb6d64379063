// Whether a cell reads as a number the way Japanese office files write numbers.
#pragma once

#include <string_view>

namespace korvane {

// True when the UTF-8 text `text` is one number: digits (ASCII or full-width) grouped by , or ，
// in threes, with at most one decimal point (. or ．) followed by digits; before it at most one
// sign (+ - − ＋ － △ ▲) and one currency sign (¥ ￥ $ ＄), in either order; after it 円, % or ％
// (not with a currency sign before); blanks (space, TAB, ideographic space) around the whole.
// Dates, telephone numbers, postal codes and empty text are not numbers.
bool ReadsAsNumber(std::string_view text);

}  // namespace korvane
