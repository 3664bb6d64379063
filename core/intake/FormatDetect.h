// Telling the format of a text from its first lines: comma-separated or TAB-separated, both
// with RFC 4180 quotes, as spreadsheets export them.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/base/Limits.h"

namespace korvane {

// How much of a text's start DetectQuotedFormat needs: the lines in these bytes, at most this many.
inline constexpr std::size_t kFormatSampleBytes = 64 * 1024;
inline constexpr int kFormatSampleLines = 100;

// The format of a text that starts with `head` (`whole`: the text is no longer), one of the two
// every spreadsheet writes: InputFormat::QuotedTab (Excel's "Unicode text", a clipboard copy) or
// InputFormat::Quoted (CSV). The lines of `head` (kFormatSampleLines at most; the last counts
// only when a line end or the text's end closes it; blank lines do not count) are read once with
// each separator, outside RFC 4180 quotes as that format reads them, and for each separator the
// largest number of lines that hold it the same number of times, once or more, is taken. TAB
// wins when it is found and commas are not, or when both are and TAB's number is at least the
// comma's: commas are common inside the cells of TAB-separated text (1,200), while a TAB
// outside quotes in CSV is rare, and rarer still the same number of them on every line. Text
// with neither separator is CSV.
InputFormat DetectQuotedFormat(std::string_view head, bool whole);

}  // namespace korvane
