// Any bytes, read in any charset and split in any format, through the HTML5 page with every
// option: the conversion never fails on text within the limits, and the cells read back from
// the page (its table read as HTML: references decoded, <br> as a line break) are the cells
// split from the input, each padded row as wide as the widest, as the page writes them.
//
// The first byte chooses the format and the charset, the second the page options; the rest is
// the input file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "FuzzUtil.h"
#include "core/convert/CommandLineConversion.h"
#include "core/convert/Html5Conversion.h"
#include "core/intake/FieldSplitter.h"
#include "core/page/NumberText.h"
#include "core/text/Utf8.h"

using namespace korvane;
using namespace korvane::fuzz;

namespace {

using Table = std::vector<std::vector<std::string>>;

// The text of an element's content as a browser reads it back from a page written as text: the
// four references decoded and <br> a line feed. Anything else there is a fault of the writer.
std::string ReadBack(std::string_view content) {
    std::string out;
    for (std::size_t i = 0; i < content.size();) {
        const char c = content[i];
        FUZZ_CHECK(c != '<' || content.substr(i, 4) == "<br>");
        FUZZ_CHECK(c != '>' && c != '"');
        if (c == '<') {
            out += '\n';
            i += 4;
        } else if (c == '&') {
            static constexpr std::string_view kNames[][2] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};
            bool found = false;
            for (const auto& n : kNames) {
                if (content.substr(i, n[0].size()) == n[0]) {
                    out += n[1];
                    i += n[0].size();
                    found = true;
                    break;
                }
            }
            FUZZ_CHECK(found);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The cells of the page's table, row by row, with the head row first; `numbers` gets whether
// each body cell was marked as a number.
Table ReadTable(std::string_view page, bool header, std::vector<bool>& numbers) {
    Table table;
    std::size_t at = page.find("<table class=\"kv-table\">\n");
    FUZZ_CHECK(at != std::string_view::npos);
    for (;;) {
        at = page.find("<tr>", at);
        if (at == std::string_view::npos) break;
        const std::size_t end = page.find("</tr>\n", at);
        FUZZ_CHECK(end != std::string_view::npos);
        std::string_view row = page.substr(at + 4, end - at - 4);
        table.emplace_back();
        const bool head = header && table.size() == 1;
        while (!row.empty()) {
            std::string_view open = head ? "<th scope=\"col\">" : "<td>";
            const std::string_view number = "<td class=\"kv-num\">";
            bool isNumber = false;
            if (!head && row.starts_with(number)) {
                open = number;
                isNumber = true;
            }
            FUZZ_CHECK(row.starts_with(open));
            const std::string_view close = head ? "</th>" : "</td>";
            const std::size_t stop = row.find(close);
            FUZZ_CHECK(stop != std::string_view::npos);
            table.back().push_back(ReadBack(row.substr(open.size(), stop - open.size())));
            if (!head) numbers.push_back(isNumber);
            row.remove_prefix(stop + close.size());
        }
        at = end;
    }
    return table;
}

// What the page holds for a cell, read back: every line break (CR LF, CR, LF) a line feed, and
// each character no document may hold (controls other than TAB, LF, FF and CR; noncharacters),
// and each byte of no valid UTF-8 sequence, U+FFFD.
std::string Shown(std::string_view cell) {
    const auto* p = reinterpret_cast<const unsigned char*>(cell.data());
    std::string out;
    for (std::size_t i = 0; i < cell.size();) {
        const Utf8Char c = NextUtf8(p, i, cell.size());
        const char32_t cp = c.cp;
        const bool control = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\f' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F);
        const bool nonCharacter = (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
        if (c.length == 0 || control || nonCharacter) {
            out += "\xEF\xBF\xBD";
        } else if (cp == '\r') {
            out += '\n';
            if (i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
        } else {
            out.append(cell.substr(i, static_cast<std::size_t>(c.length)));
        }
        i += c.length == 0 ? 1 : static_cast<std::size_t>(c.length);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr InputFormat kFormats[] = {InputFormat::Csv, InputFormat::Tab, InputFormat::Quoted, InputFormat::QuotedTab};
    static constexpr Charset kCharsets[] = {Charset::Ansi, Charset::Unicode, Charset::Auto, Charset::Utf8, Charset::Detect};
    const InputFormat format = kFormats[data[0] % 4];
    const Charset charset = kCharsets[data[0] / 4 % 5];
    const unsigned options = data[1];
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    // The cells as the page gets them: the UTF-8 copy of the text, split.
    const ReadInput input = WriteAndRead(bytes, charset, format);
    SplitLines split;
    const SplitStatus status = SplitFields<kMaxUtf8FieldBytes>(input.utf8.View(), format, split, split.rows, split.columns);

    ConvertRequest request;
    request.inputPath = input.path;
    request.format = format;
    request.charset = charset;
    request.page = PageKind::Html5;
    request.html5.header = options & 1;
    request.html5.fragment = options & 2;
    request.html5.raw = options & 4;
    if (options & 8) request.html5.caption = bytes.substr(0, 16);
    if (options & 16) request.html5.title = bytes.substr(0, 16);
    if (options & 32) request.table.CollapseBorders = true;
    if (options & 64) request.table.BorderSize = "0";
    request.outputPath = TempFolder() + "/page.html";
    WriteBytes(request.outputPath, "old");
    const Outcome outcome = ConvertToHtml(request);
    const std::string page = ReadBytes(request.outputPath);
    if (status != SplitStatus::Ok) {
        FUZZ_CHECK(!outcome.ok() && page == "old");
        return 0;
    }
    FUZZ_CHECK(outcome.ok());
    FUZZ_CHECK(page.starts_with(request.html5.fragment ? "<table" : "<!DOCTYPE html>\n"));
    if (request.html5.raw) return 0;  // markup of the input's own

    std::vector<bool> numbers;
    const Table read = ReadTable(page, request.html5.header, numbers);
    FUZZ_CHECK(static_cast<int>(read.size()) == split.rows);
    std::size_t body = 0;
    for (int r = 0; r < split.rows; ++r) {
        const auto& fields = split.lines[static_cast<std::size_t>(r)];
        const auto& cells = read[static_cast<std::size_t>(r)];
        FUZZ_CHECK(static_cast<int>(cells.size()) == split.columns);
        for (int c = 0; c < split.columns; ++c) {
            const std::string field = c < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(c)] : std::string();
            FUZZ_CHECK(cells[static_cast<std::size_t>(c)] == Shown(field));
            if (!(request.html5.header && r == 0)) FUZZ_CHECK(numbers[body++] == ReadsAsNumber(field));
        }
    }
    return 0;
}
