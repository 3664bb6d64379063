// Splitting and writing any bytes: the split agrees with a byte-by-byte model of the program's
// rules, a successful table keeps its limits, the page holds exactly its cell lines between the
// fixed head and tail, and korvane-convert's streamed page is byte for byte the window's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzUtil.h"
#include "core/convert/CommandLineConversion.h"
#include "core/page/HtmlWriter.h"
#include "core/intake/CellTable.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/WholeSource.h"
#include "core/text/Messages.h"

using namespace korvane;
using namespace korvane::fuzz;

namespace {

// The split as the rules state it, one byte at a time, with no shortcut of the real splitter.
struct ModelSplit {
    SplitStatus status = SplitStatus::Ok;
    int rows = 0;
    int columns = 0;
    std::vector<std::string> fields;      // the fields of the completed lines, one after another
    std::vector<std::size_t> lineStarts;  // index in `fields` of each completed line's first field
    std::size_t LineSize(int row) const {
        const std::size_t r = static_cast<std::size_t>(row);
        return (r + 1 < lineStarts.size() ? lineStarts[r + 1] : fields.size()) - lineStarts[r];
    }
};

std::string ModelClean(const std::string& raw) {
    std::size_t b = 0, e = raw.size();
    while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
    std::string t = raw.substr(b, e - b);
    if (!t.empty() && t.front() == '"' && t.back() == '"') return t.size() == 1 ? std::string() : t.substr(1, t.size() - 2);
    return t;
}

ModelSplit SplitLikeTheRules(std::string_view text, InputFormat format) {
    const bool csv = format == InputFormat::Csv;
    ModelSplit m;
    std::string field;
    std::size_t lineStart = 0;
    int column = 0;
    for (char c : text) {
        if (c == '\r' || (csv && c == '\t')) continue;  // dropped bytes
        const bool fieldEnd = csv ? c == ',' : c == '\t';
        if (c != '\n' && !fieldEnd) {
            field.push_back(c);
            if (field.size() >= 256) {
                m.status = SplitStatus::FieldTooLong;
                return m;
            }
            continue;
        }
        m.fields.push_back(csv ? ModelClean(field) : field);
        field.clear();
        if (fieldEnd) {
            if (++column >= 256) {
                m.status = SplitStatus::TooManyColumns;
                return m;
            }
            continue;
        }
        ++m.rows;
        m.lineStarts.push_back(lineStart);
        lineStart = m.fields.size();
        if (m.rows >= 5000) {
            m.status = SplitStatus::TooManyRows;
            return m;
        }
        if (++column >= 256) {
            m.status = SplitStatus::TooManyColumns;
            return m;
        }
        m.columns = std::max(m.columns, column);
        column = 0;
    }
    return m;
}

// Takes the pieces and then a line end from `doc` at `at`.
bool TakeLine(std::string_view doc, std::size_t& at, std::initializer_list<std::string_view> pieces,
              std::string_view eol) {
    for (std::string_view piece : pieces) {
        if (doc.substr(at, piece.size()) != piece) return false;
        at += piece.size();
    }
    if (doc.substr(at, eol.size()) != eol) return false;
    at += eol.size();
    return true;
}

// The page of `table`: the head and tail of an empty table around exactly RowCount rows of
// ColumnCount cell lines, each holding its cell's text.
void CheckDocument(const CellTable& table, const TableFormat& format, LineEnds lineEnds) {
    const std::string_view eol = lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
    const std::string tail = "\t</table>" + std::string(eol) + "</div>" + std::string(eol) + "</body>" +
                             std::string(eol) + "</html>" + std::string(eol);
    CellTable empty;
    const std::string frame = BuildHtmlDocument(empty, format, lineEnds);
    FUZZ_CHECK(frame.size() > tail.size() && frame.ends_with(tail));
    const std::string_view head = std::string_view(frame).substr(0, frame.size() - tail.size());

    const std::string doc = BuildHtmlDocument(table, format, lineEnds);
    FUZZ_CHECK(doc.starts_with(head) && doc.ends_with(tail) && doc.size() >= head.size() + tail.size());
    std::size_t at = head.size();
    const std::string_view body = std::string_view(doc).substr(0, doc.size() - tail.size());
    long cellLines = 0;
    for (int r = 0; r < table.RowCount; ++r) {
        FUZZ_CHECK(TakeLine(body, at, {"\t\t<tr>"}, eol));
        for (int c = 0; c < table.ColumnCount; ++c) {
            std::string_view cell = table.Cell(r, c);
            const std::string_view start = IsNumericText(cell) ? "\t\t\t<td align=\"right\">" : "\t\t\t<td align=\"left\">";
            FUZZ_CHECK(TakeLine(body, at, {start, cell, "</td>"}, eol));
            ++cellLines;
        }
        FUZZ_CHECK(TakeLine(body, at, {"\t\t</tr>"}, eol));
    }
    FUZZ_CHECK(at == body.size());
    FUZZ_CHECK(cellLines == static_cast<long>(table.RowCount) * table.ColumnCount);
}

TableFormat FormatFromSelector(uint8_t selector) {
    TableFormat f = TableFormat::Defaults();
    f.CollapseBorders = (selector & 0x02) != 0;
    f.TableAlign = static_cast<TableAlignment>((selector >> 2) & 0x03);  // 3: an unknown value, written as centre
    if (selector & 0x10) f.LightBorderColor = f.DarkBorderColor;
    return f;
}

// korvane-convert's path: the raw bytes as a file read in ANSI mode, the page streamed to a file.
void CheckConverter(const std::string& raw, InputFormat format, const TableFormat& tableFormat,
                    const ModelSplit& model, const CellTable& table) {
    const std::string& dir = TempFolder();
    const std::string input = dir + "/in.txt";
    const std::string output = dir + "/out.html";
    WriteBytes(input, raw);
    ConvertRequest request;
    request.inputPath = input;
    request.format = format;
    request.charset = Charset::Ansi;
    request.table = tableFormat;
    request.outputPath = output;
    Outcome converted = ConvertToHtml(request);
    if (model.status == SplitStatus::Ok) {
        FUZZ_CHECK(converted.ok());
        FUZZ_CHECK(ReadBytes(output) == BuildHtmlDocument(table, tableFormat, LineEnds::CrLf));
    } else {
        FUZZ_CHECK(!converted.ok());
        FUZZ_CHECK(Say(converted) == Say(SplitFailure(model.status, MessagePiece::Name(input))));
        FUZZ_CHECK(!std::filesystem::exists(output));
    }
    std::filesystem::remove(output);
    // Nothing but the input is left: no temporary page.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    FUZZ_CHECK(entries == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const InputFormat format = (selector & 0x01) ? InputFormat::Tab : InputFormat::Csv;
    const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    // As every producer hands it over: up to the first NUL, ending with a line feed.
    const SourceText source = SourceText::FromBytes(raw);
    const std::string_view text = source.View();

    // The page checks cost what the page is: a few thousand input bytes can pad out to a table
    // of a million cells (4999 rows of 255). Such tables are checked on every sixteenth input,
    // the others on each (and the file round trip on every fourth); the first input always
    // takes every check, so that a single saved input reproduces a finding on its own.
    static unsigned long runs = 0;
    const unsigned long run = runs++;

    CellTable table;
    const std::string name = "C:\\data\\list.csv";
    const Outcome split = SplitSourceText(text, format, name, table);
    const ModelSplit model = SplitLikeTheRules(text, format);

    FUZZ_CHECK(split.ok() == (model.status == SplitStatus::Ok));
    FUZZ_CHECK(table.RowCount == model.rows);
    FUZZ_CHECK(table.ColumnCount == model.columns);
    if (!split.ok()) {
        const auto said = [&](SplitStatus status) { return Say(SplitFailure(status, MessagePiece::CodePage(name))); };
        FUZZ_CHECK(Say(split) == said(model.status));
        FUZZ_CHECK(Say(split) == said(SplitStatus::TooManyRows) || Say(split) == said(SplitStatus::TooManyColumns) ||
                   Say(split) == said(SplitStatus::FieldTooLong));
    } else {
        FUZZ_CHECK(table.RowCount >= 1 && table.RowCount <= kMaxLines);
        FUZZ_CHECK(table.ColumnCount >= 1 && table.ColumnCount <= kMaxFields);
        for (int r = 0; r < table.RowCount; ++r) {
            const std::size_t first = model.lineStarts[static_cast<std::size_t>(r)];
            const std::size_t fields = model.LineSize(r);
            for (int c = 0; c < table.ColumnCount; ++c) {
                std::string_view cell = table.Cell(r, c);
                FUZZ_CHECK(cell.size() <= static_cast<std::size_t>(kMaxFieldBytes));
                FUZZ_CHECK(cell.find_first_of("\r\n") == std::string_view::npos);
                // Short lines read as empty cells up to the column count.
                const std::size_t column = static_cast<std::size_t>(c);
                FUZZ_CHECK(cell == (column < fields ? std::string_view(model.fields[first + column]) : std::string_view()));
            }
            FUZZ_CHECK(table.Cell(r, table.ColumnCount).empty());
        }
        for (int c = 0; c <= table.ColumnCount; ++c) FUZZ_CHECK(table.Cell(table.RowCount, c).empty());

    }
    const bool bigTable = static_cast<long>(table.RowCount) * table.ColumnCount > 4096;
    if (split.ok() && run % (bigTable ? 16 : 1) == 0) {
        const TableFormat tableFormat = FormatFromSelector(selector);
        CheckDocument(table, tableFormat, LineEnds::Lf);
        CheckDocument(table, tableFormat, LineEnds::CrLf);
    }
    if (run % (bigTable ? 16 : 4) == 0) CheckConverter(raw, format, FormatFromSelector(selector), model, table);
    return 0;
}
