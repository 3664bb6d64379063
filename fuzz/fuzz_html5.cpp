// Any bytes, read in any charset and split in any format, through the HTML5 page with every
// option: the conversion never fails on text within the limits, and the cells read back from
// the page (its table read as HTML: references decoded, <br> as a line break) are the cells
// split from the input, each padded row as wide as the widest, as the page writes them.
//
// With the layout (the page's default), the table is read back as a reader would rebuild the
// sheet: the caption's titles are the rows of one filled cell above it, a spanning head cell's
// text sits at its top left with blanks under the rest of it, the head's units are a row below
// it, each note of the foot is a row; blank rows and empty columns at the edges are left out on
// both sides. Every cell of the input is there, in its place.
//
// The first byte chooses the format (--format auto among them) and the charset, the second the
// page options, the third the layout's; the rest is the input file.
#include <algorithm>
#include <climits>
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
#include "core/intake/TextSource.h"
#include "core/page/DateText.h"
#include "core/page/NumberText.h"
#include "core/page/TableLayout.h"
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

// What the page marked a cell as: its class, and the day of the <time> element around its text.
struct Marked {
    std::string_view cls;  // "", "kv-num" or "kv-code"
    std::string date;      // empty: no <time>
    int column = 0;
};

// The cells of the page's table, row by row, with the head row first; `marks` gets how each
// body cell was marked.
Table ReadTable(std::string_view page, bool header, std::vector<Marked>& marks) {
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
        int column = 0;
        while (!row.empty()) {
            const std::string_view open = head ? "<th scope=\"col\"" : "<td";
            FUZZ_CHECK(row.starts_with(open));
            row.remove_prefix(open.size());
            Marked mark;
            mark.column = column++;
            for (std::string_view cls : {"kv-num", "kv-code"}) {
                const std::string attribute = " class=\"" + std::string(cls) + "\"";
                if (row.starts_with(attribute)) {
                    mark.cls = cls;
                    row.remove_prefix(attribute.size());
                }
            }
            FUZZ_CHECK(row.starts_with(">"));
            row.remove_prefix(1);
            FUZZ_CHECK(!head || mark.cls != "kv-code");
            const std::string_view close = head ? "</th>" : "</td>";
            const std::size_t stop = row.find(close);
            FUZZ_CHECK(stop != std::string_view::npos);
            std::string_view content = row.substr(0, stop);
            // A date: <time datetime="yyyy-mm-dd"> around the whole text.
            if (content.starts_with("<time datetime=\"")) {
                FUZZ_CHECK(content.size() >= 34 && content.substr(26, 2) == "\">" && content.ends_with("</time>"));
                mark.date = std::string(content.substr(16, 10));
                content = content.substr(28, content.size() - 28 - 7);
            }
            table.back().push_back(ReadBack(content));
            if (!head) marks.push_back(mark);
            row.remove_prefix(stop + close.size());
        }
        at = end;
    }
    return table;
}

// Whether the input is Shift_JIS, where a backslash before a number is Excel's yen sign.
bool g_yenBackslash = false;

// A cell's text as the page writes it: Excel's yen sign as ¥ in Shift_JIS text.
std::string AsWritten(const std::string& field) {
    std::string yen;
    if (g_yenBackslash && field.size() <= 128 && BackslashAsYen(field, yen)) return yen;
    return field;
}

// The text of a cell without the <time> element a date is written in.
std::string_view WithoutTime(std::string_view content) {
    if (!content.starts_with("<time datetime=\"")) return content;
    FUZZ_CHECK(content.size() >= 34 && content.substr(26, 2) == "\">" && content.ends_with("</time>"));
    return content.substr(28, content.size() - 28 - 7);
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

// The attribute NAME="N" of the tag `tag`, or 1.
int Span(std::string_view tag, std::string_view name) {
    const std::size_t at = tag.find(std::string(name) + "=\"");
    if (at == std::string_view::npos) return 1;
    int n = 0;
    for (std::size_t i = at + name.size() + 2; i < tag.size() && tag[i] != '"'; ++i) n = n * 10 + (tag[i] - '0');
    return n;
}

// The table of a page written with the layout, rebuilt as rows of cells: `titles` gets the
// caption's, the head's spans are expanded, its units are a row below it, each note is a row.
Table ReadLaidOut(std::string_view page, bool captionGiven, std::vector<std::string>& titles) {
    std::size_t at = page.find("<table class=\"kv-table\">\n");
    FUZZ_CHECK(at != std::string_view::npos);
    if (captionGiven) {
        // The titles are the paragraphs above the table's box.
        const std::string_view paragraph = "<p class=\"kv-title\">";
        for (std::size_t p = page.find(paragraph); p != std::string_view::npos && p < at; p = page.find(paragraph, p + 1)) {
            const std::size_t stop = page.find("</p>\n", p);
            FUZZ_CHECK(stop != std::string_view::npos && stop < at);
            titles.push_back(ReadBack(page.substr(p + paragraph.size(), stop - p - paragraph.size())));
        }
    }
    const std::size_t tableEnd = page.find("</table>\n", at);
    FUZZ_CHECK(tableEnd != std::string_view::npos);
    std::string_view table = page.substr(at, tableEnd - at);
    const std::string_view title = "<span class=\"kv-title\">";
    if (const std::size_t caption = table.find("<caption>"); !captionGiven && caption != std::string_view::npos) {
        const std::size_t end = table.find("</caption>\n");
        std::string_view inside = table.substr(caption + 9, end - caption - 9);
        while (!inside.empty()) {
            FUZZ_CHECK(inside.starts_with(title));
            const std::size_t stop = inside.find("</span>");
            titles.push_back(ReadBack(inside.substr(title.size(), stop - title.size())));
            inside.remove_prefix(stop + 7);
        }
    }
    Table head, rest;
    std::vector<std::pair<int, std::string>> units;  // column, unit
    std::vector<std::vector<bool>> taken;  // head positions covered by a span from above
    bool inHead = false, inFoot = false;
    int width = -1;
    for (std::size_t i = 0; i < table.size();) {
        if (table.substr(i).starts_with("<thead>")) inHead = true;
        if (table.substr(i).starts_with("</thead>")) inHead = false;
        if (table.substr(i).starts_with("<tfoot>")) inFoot = true;
        if (!table.substr(i).starts_with("<tr>")) {
            ++i;
            continue;
        }
        const std::size_t end = table.find("</tr>\n", i);
        FUZZ_CHECK(end != std::string_view::npos);
        std::string_view row = table.substr(i + 4, end - i - 4);
        i = end + 6;
        Table& into = inHead ? head : rest;
        const std::size_t r = into.size();
        into.emplace_back();
        if (inHead && taken.size() <= r) taken.resize(r + 1);
        std::size_t c = 0;
        const auto skipTaken = [&] {
            while (inHead && c < taken[r].size() && taken[r][c]) {
                into[r].emplace_back();
                ++c;
            }
        };
        while (!row.empty()) {
            skipTaken();
            FUZZ_CHECK(row.starts_with("<td") || row.starts_with("<th"));
            const bool th = row.starts_with("<th");
            const std::size_t open = row.find('>');
            const std::string_view tag = row.substr(0, open + 1);
            const std::string_view close = th ? "</th>" : "</td>";
            const std::size_t stop = row.find(close);
            FUZZ_CHECK(stop != std::string_view::npos);
            std::string_view content = row.substr(open + 1, stop - open - 1);
            row.remove_prefix(stop + close.size());
            const int colspan = Span(tag, "colspan"), rowspan = Span(tag, "rowspan");
            FUZZ_CHECK(colspan >= 1 && rowspan >= 1);
            if (inHead) {
                constexpr std::string_view kUnit = "<span class=\"kv-unit\">";
                if (const std::size_t unit = content.find(kUnit); unit != std::string_view::npos) {
                    FUZZ_CHECK(content.ends_with("</span>"));
                    const std::string_view text = content.substr(unit + kUnit.size(), content.size() - unit - kUnit.size() - 7);
                    units.emplace_back(static_cast<int>(c), ReadBack(text));
                    content = content.substr(0, unit);
                }
                for (int dr = 0; dr < rowspan; ++dr) {
                    if (taken.size() <= r + static_cast<std::size_t>(dr)) taken.resize(r + static_cast<std::size_t>(dr) + 1);
                    auto& line = taken[r + static_cast<std::size_t>(dr)];
                    if (line.size() < c + static_cast<std::size_t>(colspan)) line.resize(c + static_cast<std::size_t>(colspan));
                    for (int dc = 0; dc < colspan; ++dc)
                        if (dr > 0 || dc > 0) line[c + static_cast<std::size_t>(dc)] = true;
                }
            }
            into[r].push_back(ReadBack(WithoutTime(content)));
            for (int dc = 1; dc < colspan; ++dc) into[r].emplace_back();
            c += static_cast<std::size_t>(colspan);
            if (inFoot && width < 0) width = colspan;
            if (inFoot) FUZZ_CHECK(colspan == width);
        }
        skipTaken();
        if (!inFoot) {
            if (width < 0) width = static_cast<int>(into[r].size());
            FUZZ_CHECK(static_cast<int>(into[r].size()) == width);
        } else {
            into[r].resize(static_cast<std::size_t>(std::max(width, 1)));
        }
    }
    // Units sit in the head's last row, and at the cells' columns.
    if (!units.empty()) {
        head.emplace_back(static_cast<std::size_t>(width));
        for (const auto& [column, unit] : units) head.back()[static_cast<std::size_t>(column)] = unit;
    }
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

// The UTF-8 text of the input `path` as the HTML5 page reads it, whole, and the format it is
// split in: `requested`, or for --format auto the one found in the first lines of that text (zero
// bytes and all, as the page finds it).
std::string PageText(const std::string& path, Charset charset, InputFormat requested, InputFormat& format) {
    TextSource source;
    source.LiftSizeBound();
    source.ZeroBytesAreText();
    source.SetQuotedFormat(IsQuotedFormat(requested));
    FUZZ_CHECK(source.OpenFile(path, charset).ok());
    FUZZ_CHECK(source.DecideFormat(requested).ok());
    format = source.DecidedFormat();
    FUZZ_CHECK(source.Begin(TextSource::Kind::Utf8, format == InputFormat::Csv).ok());
    std::string text;
    for (std::string_view piece;;) {
        FUZZ_CHECK(source.Next(piece).ok());
        if (piece.empty()) return text;
        text += piece;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static constexpr InputFormat kFormats[] = {InputFormat::Csv, InputFormat::Tab, InputFormat::Quoted, InputFormat::QuotedTab,
                                               InputFormat::Auto};
    static constexpr Charset kCharsets[] = {Charset::Ansi, Charset::Unicode, Charset::Auto, Charset::Utf8, Charset::Detect};
    const InputFormat requested = kFormats[data[0] % 5];
    const Charset charset = kCharsets[data[0] / 5 % 5];
    const unsigned options = data[1];
    const unsigned layout = data[2];
    const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

    // The cells as the page gets them: the UTF-8 copy of the text read by the page's rules (zero
    // bytes are text, no size bound), split with the page's limits (a cell of up to 16 MB, no
    // bound on lines and fields), not the window's.
    const ReadInput input = WriteAndRead(bytes, charset, requested);
    g_yenBackslash = input.shiftJis;
    InputFormat format = requested;
    const std::string text = PageText(input.path, charset, requested, format);
    SplitLines split;
    const SplitStatus status = SplitFields<kHtml5MaxFieldBytes>(text, format, split, split.rows, split.columns);

    ConvertRequest request;
    request.inputPath = input.path;
    request.format = requested;
    request.charset = charset;
    request.page = PageKind::Html5;
    request.html5.header = options & 1;
    request.html5.fragment = options & 2;
    request.html5.raw = options & 4;
    if (options & 8) request.html5.caption = bytes.substr(0, 16);
    if (options & 16) request.html5.title = bytes.substr(0, 16);
    if (options & 32) request.table.CollapseBorders = true;
    if (options & 64) request.table.BorderSize = "0";
    request.html5.layout = !(layout & 1);
    request.html5.rowHeader = request.html5.layout && (layout & 2);
    request.html5.dark = !(layout & 4);
    if (layout & 8) request.html5.headerRows = static_cast<int>(layout >> 4) % (kMaxHeaderRows + 1);
    request.outputPath = TempFolder() + "/page.html";
    WriteBytes(request.outputPath, "old");
    const Outcome outcome = ConvertToHtml(request);
    const std::string page = ReadBytes(request.outputPath);
    if (status != SplitStatus::Ok) {
        FUZZ_CHECK(!outcome.ok() && page == "old");
        return 0;
    }
    FUZZ_CHECK(outcome.ok());
    // A fragment is the table, or with the layout its box (after its titles when a caption is given).
    const std::string_view fragmentStart = !request.html5.layout ? "<table"
                                           : request.html5.caption.empty() ? "<div class=\"kv-scroll\""
                                                                            : "<";
    FUZZ_CHECK(page.starts_with(request.html5.fragment ? fragmentStart : "<!DOCTYPE html>\n"));
    if (request.html5.raw) return 0;  // markup of the input's own

    if (request.html5.layout) {
        // The input's cells without blank rows and with the columns from the first filled to the
        // last; the first rows as many as the caption's titles, each of one filled cell.
        std::vector<std::string> titles;
        Table read = ReadLaidOut(page, !request.html5.caption.empty(), titles);
        Table want;
        int first = INT32_MAX, last = -1;
        for (int r = 0; r < split.rows; ++r) {
            const auto& fields = split.lines[static_cast<std::size_t>(r)];
            std::vector<std::string> row;
            for (const std::string& field : fields) row.push_back(Shown(AsWritten(field)));
            bool any = false;
            for (int c = 0; c < static_cast<int>(row.size()); ++c) {
                if (row[static_cast<std::size_t>(c)].empty()) continue;
                any = true;
                first = std::min(first, c);
                last = std::max(last, c);
            }
            if (any) want.push_back(std::move(row));
        }
        for (auto& row : want) {
            row.resize(static_cast<std::size_t>(std::max(last + 1, 0)));
            row.erase(row.begin(), row.begin() + first);
        }
        FUZZ_CHECK(titles.size() <= want.size());
        for (std::size_t t = 0; t < titles.size(); ++t) {
            std::vector<std::string> filled;
            for (const std::string& cell : want[t]) if (!cell.empty()) filled.push_back(cell);
            FUZZ_CHECK(filled.size() == 1 && filled[0] == titles[t]);
        }
        want.erase(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(titles.size()));
        std::erase_if(read, [](const std::vector<std::string>& row) {
            return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
        });
        FUZZ_CHECK(read == want);
        return 0;
    }
    std::vector<Marked> marks;
    const Table read = ReadTable(page, request.html5.header, marks);
    FUZZ_CHECK(static_cast<int>(read.size()) == split.rows);
    // Shift_JIS text, which the reader gives no UTF-8 copy of: a backslash before a number is
    // Excel's yen sign.
    // Whether a column's symbols were marked as numbers: the same for every one of them.
    std::vector<int> symbolsAsNumbers(static_cast<std::size_t>(split.columns), -1);
    std::size_t body = 0;
    for (int r = 0; r < split.rows; ++r) {
        const auto& fields = split.lines[static_cast<std::size_t>(r)];
        const auto& cells = read[static_cast<std::size_t>(r)];
        FUZZ_CHECK(static_cast<int>(cells.size()) == split.columns);
        for (int c = 0; c < split.columns; ++c) {
            std::string field = c < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(c)] : std::string();
            field = AsWritten(field);
            FUZZ_CHECK(cells[static_cast<std::size_t>(c)] == Shown(field));
            if (request.html5.header && r == 0) continue;
            const Marked& mark = marks[body++];
            FUZZ_CHECK(mark.column == c);
            // A number is marked wherever it stands; a symbol or a marked number only as its
            // column's; a code as a code; nothing else.
            const CellText kind = ClassifyCellText(field);
            if (kind == CellText::Number) FUZZ_CHECK(mark.cls == "kv-num");
            else if (FitsNumberColumn(kind)) {
                FUZZ_CHECK(mark.cls != "kv-code");
                int& asNumbers = symbolsAsNumbers[static_cast<std::size_t>(c)];
                const int now = mark.cls == "kv-num" ? 1 : 0;
                FUZZ_CHECK(asNumbers < 0 || asNumbers == now);
                asNumbers = now;
            }
            // A date is given as the day it names, and only a date; a date is no code.
            CalendarDate date;
            std::string day;
            if (ReadsAsDate(field, date)) AppendIsoDate(day, date);
            FUZZ_CHECK(mark.date == day);
            if (kind == CellText::Code && day.empty()) FUZZ_CHECK(mark.cls == "kv-code");
            else if (kind != CellText::Number && !FitsNumberColumn(kind)) FUZZ_CHECK(mark.cls.empty());
        }
    }
    return 0;
}
