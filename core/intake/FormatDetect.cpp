#include "core/intake/FormatDetect.h"

#include <algorithm>
#include <map>

namespace korvane {

namespace {

// The largest number of `head`'s lines that hold `separator` the same number of times (once or
// more) outside quotes, read as QuotedSplitter reads them with that separator.
int AgreeingLines(std::string_view head, bool whole, char separator) {
    std::map<int, int> linesWith;  // separators on a line -> lines
    int lines = 0, count = 0;
    bool quoted = false, fieldStart = true, filled = false;
    auto endLine = [&] {
        if (filled) {
            ++lines;
            if (count > 0) ++linesWith[count];
        }
        count = 0;
        filled = false;
        fieldStart = true;
    };
    for (std::size_t i = 0; i < head.size() && lines < kFormatSampleLines; ++i) {
        const char c = head[i];
        if (c == '\r') continue;  // dropped everywhere, as the splitter drops it
        if (quoted) {
            // A doubled quote is one quote of the text; another one ends the quotes.
            if (c == '"') {
                if (i + 1 < head.size() && head[i + 1] == '"') ++i;
                else quoted = false;
            }
            continue;
        }
        if (c == '\n') {
            endLine();
            continue;
        }
        filled = true;
        if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == separator) {
            ++count;
            fieldStart = true;
        } else {
            fieldStart = false;
        }
    }
    // A last line without its line end counts when the text ends there (a quote left open
    // takes the rest of the text into its line).
    if (whole && lines < kFormatSampleLines) endLine();
    int agreeing = 0;
    for (const auto& [separators, with] : linesWith) agreeing = std::max(agreeing, with);
    return agreeing;
}

}  // namespace

InputFormat DetectQuotedFormat(std::string_view head, bool whole) {
    if (head.size() > kFormatSampleBytes) {
        head = head.substr(0, kFormatSampleBytes);
        whole = false;
    }
    const int tabs = AgreeingLines(head, whole, '\t');
    const int commas = AgreeingLines(head, whole, ',');
    if (tabs > 0 && tabs >= commas) return InputFormat::QuotedTab;
    return InputFormat::Quoted;
}

}  // namespace korvane
