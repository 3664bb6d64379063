// The program's limits and the names the reader, the window and the converter share.
#pragma once

#include <cstddef>

namespace korvane {

// Csv and Tab are the program's own rules; Quoted is RFC 4180 CSV (see SplitQuoted), and
// QuotedTab the same rules with TAB as the separator (a spreadsheet's Unicode text and its
// clipboard copy). Auto is decided per input, before it is split, as Quoted or QuotedTab (see
// DetectQuotedFormat): no splitter is given it.
enum class InputFormat { Csv, Tab, Quoted, QuotedTab, Auto };

// The formats split by QuotedSplitter, and Auto, which becomes one of them.
constexpr bool IsQuotedFormat(InputFormat format) {
    return format == InputFormat::Quoted || format == InputFormat::QuotedTab || format == InputFormat::Auto;
}

// A table holds at most kMaxLines lines of kMaxFields fields of kMaxFieldBytes code page bytes.
constexpr int kMaxLines = 4999;
constexpr int kMaxFields = 255;
constexpr int kMaxFieldBytes = 255;

// The longest source text that can split within the limits: every line with the most fields of
// the most bytes, their separators, a carriage return and the line feed. A longer text is
// refused as it is read.
constexpr std::size_t kMaxSourceBytes =
    std::size_t{kMaxLines} * (std::size_t{kMaxFields} * (kMaxFieldBytes + 1) + 1);

// The table's border size, cell padding and cell spacing each take a value in this range.
constexpr int kMinBoxSize = 0;
constexpr int kMaxBoxSize = 30;

// The point size of the code view's font until the user picks another.
constexpr int kDefaultFontSize = 9;

}  // namespace korvane
