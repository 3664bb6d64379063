// What the check reads in one cell beyond the page's reading of it (numbers, symbols and codes
// are NumberText's): dates' forms, blanks and the characters that depend on the platform.
#pragma once

#include <string>
#include <string_view>

#include "core/page/DateText.h"
#include "core/page/NumberText.h"

namespace korvane {

// Whether `text` gives a Western year: a Western date, or a year of four digits (2024).
bool GivesWesternYear(std::string_view text);

// The characters of `text` that depend on the platform, each once, in the order found, by what
// the code page 932 tables (made from iconv) encode them to: NEC's row 13, the IBM extensions
// (NEC's selection, rows 89-92, and IBM's own, rows 115-119), the user-defined area, half-width
// katakana, and characters the code page lacks (so outside JIS X 0208). Empty when none.
std::string PlatformCharacters(std::string_view text);

// Whether a blank (space or ideographic space) stands inside a short name to spread it:
// every part between the blanks is one character that is no ASCII (東　京, 大 阪 府).
bool IsSpreadName(std::string_view text);

// Whether `text` has a blank (space, TAB, ideographic space) at its start or its end.
bool HasEdgeBlanks(std::string_view text);

// Whether a column name is only symbols (no letter, digit, kana or kanji): ※, -, *, ＃.
bool IsSymbolOnly(std::string_view text);

}  // namespace korvane
