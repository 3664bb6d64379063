/*
 * Checks a text table against the rule list while its fields stream in, handing each finding to
 * the callback given at construction. Field fills one reused row and LineEnd closes it; the first
 * rows are copied aside until ReadLead can find the head, name the columns and pick out the number
 * columns. ReadLead then replays those rows, and later ones go straight to BodyRow, which tells
 * data from blank rows, notes, headings and a second table's head; DataRow checks data against its
 * column. Finish has to come last, since rows still held, whole columns and the encoding are
 * reported there.
 */
#include "core/check/TableCheck.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "core/check/CheckRules.h"
#include "core/page/TableLayout.h"

namespace korvane {

namespace {

// The first rows are held as the HTML5 page holds them to find its layout (kLeadRows,
// kLeadBytes); rows of one cell are held back as it holds its notes, waiting to see whether data
// follows them (a heading inside the table) or not (notes below it).
constexpr std::size_t kHeldRows = kHeldNotes;

// A cell of blanks alone counts as empty wherever rows are judged, yet CellChecks still sees its
// text: a cell of one space is no data but is reported for its edge blanks.
bool IsFilled(std::string_view text) { return !TrimCellBlanks(text).empty(); }


// The line feeds in `text`: memchr finds that most cells have none in one look at wide words;
// a short cell is looked at a byte at a time, cheaper than the call.
std::int64_t LineFeeds(std::string_view text) {
    std::int64_t n = 0;
    if (text.size() < 24) {
        for (const char c : text) n += c == '\n';
        return n;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (found == nullptr) break;
        ++n;
        // The search resumes one past the line feed found, so two in a row count as 2; after a
        // feed in the last byte p equals end and the loop stops.
        p = static_cast<const char*>(found) + 1;
    }
    return n;
}

}  // namespace

// With no default label a compiler can warn when a new CheckNote lacks its case. A value without
// one gives an empty ID, which matches no rule, so Emit drops the finding silently.
std::string_view RuleOf(CheckNote note) {
    switch (note) {
        case CheckNote::SecondTable: return "L1-02";
        case CheckNote::SpacerRow:
        case CheckNote::SpacerColumn:
        case CheckNote::BlockHeading: return "L1-03";
        case CheckNote::TitleRow:
        case CheckNote::NoteRow:
        case CheckNote::NoteInColumn: return "L1-04";
        case CheckNote::NamelessColumn:
        case CheckNote::SymbolName: return "L1-05";
        case CheckNote::EdgeBlanks:
        case CheckNote::SpreadName:
        case CheckNote::BreakInCell: return "L1-06";
        case CheckNote::PlatformCharacters: return "L1-08";
        case CheckNote::BlanksAndZeros:
        case CheckNote::BlanksAndDashes: return "L1-09";
        case CheckNote::BreakInRecord: return "L1-14";
        case CheckNote::ExtraFields: return "L1-15";
        case CheckNote::DecoratedNumber:
        case CheckNote::NumberWithUnit:
        case CheckNote::TextInNumberColumn: return "L2-01";
        case CheckNote::LeftOut: return "L2-02";
        case CheckNote::SeveralHeaderRows:
        case CheckNote::SameName: return "L2-03";
        case CheckNote::HeaderNotFirst:
        case CheckNote::DataNotSecond: return "L3-01";
        case CheckNote::StatisticalSymbol: return "L3-03";
        case CheckNote::EraWithoutYear:
        case CheckNote::MixedDates: return "L3-05";
        case CheckNote::Encoding: return "L3-08";
    }
    return "";
}

bool IsNotice(CheckNote note) {
    // A name that needs a character of its own may keep it; symbols and the charset are to be
    // defined and stated beside the table, not removed.
    return note == CheckNote::PlatformCharacters || note == CheckNote::StatisticalSymbol || note == CheckNote::Encoding;
}

// `utf16` is looked at before `utf8`, and `bigEndian` counts only with it. With neither flag the
// answer is Shift_JIS, whatever `mark` says.
std::string_view EncodingName(bool utf8, bool utf16, bool mark, bool bigEndian) {
    if (utf16) return bigEndian ? "UTF-16BE BOM" : mark ? "UTF-16LE BOM" : "UTF-16LE";
    if (utf8) return mark ? "UTF-8 BOM" : "UTF-8";
    return "Shift_JIS";
}

TableCheck::TableCheck(InputFormat format, int level, Report report)
    : m_format(format), m_level(level), m_report(std::move(report)),
      m_comma(format == InputFormat::Csv || format == InputFormat::Quoted), m_quoted(IsQuotedFormat(format)) {}

void TableCheck::Emit(CheckNote note, std::int64_t line, int column, std::string_view text, std::string detail) {
    const CheckRule* rule = FindCheckRule(RuleOf(note));
    if (rule == nullptr || rule->level > m_level) return;
    CheckFinding finding{note, line, column, text, std::move(detail)};
    m_report(finding);
}

void TableCheck::Encoding(std::string_view name) { m_encoding = name; }

// Has to be called before Field for the same field, which takes the flag and clears it. For a raw
// field of " 12 " the flag is set even if Field then gets "12". A field of blanks alone does not
// set it.
void TableCheck::RawField(std::string_view raw) {
    // The CSV rule takes the blanks around a field off; they were there all the same.
    m_rawEdge = m_format == InputFormat::Csv && !raw.empty() &&
                (raw.front() == ' ' || raw.back() == ' ' || raw.front() == '\t' || raw.back() == '\t') && IsFilled(raw);
}

// Columns have to come in order from 0. The row's cells are reused and never shrink, so a skipped
// column would show the text of an earlier row, and whoever reads the row must stop at row.fields.
void TableCheck::Field(int, int column, std::string_view text) {
    if (column == 0) {
        m_row.line = m_nextLine;
        m_row.fields = 0;
    }
    if (column >= kTrackedColumns) {
        // Past the widest sheet a spreadsheet holds, a cell is checked on its own and not kept,
        // so that a hostile line of millions of fields takes no memory.
        m_breaks += LineFeeds(text);
        Row alone;
        alone.line = m_row.line;
        alone.fields = 1;
        alone.cells.push_back(Cell{std::string(text), m_rawEdge});
        m_rawEdge = false;
        // The offset lets the single cell, at index 0 of its row, be reported under its real
        // column.
        CellChecks(alone, column);
        return;
    }
    const std::size_t c = static_cast<std::size_t>(column);
    if (m_row.cells.size() <= c) m_row.cells.resize(c + 1);
    m_row.cells[c].text.assign(text);
    m_row.cells[c].rawEdgeBlanks = m_rawEdge;
    m_rawEdge = false;
    // Only a quoted field holds a line feed.
    if (m_quoted) m_breaks += LineFeeds(text);
    m_row.fields = column + 1;
}

void TableCheck::LineEnd(int, int fields) {
    // A line for which no field arrived has not been given its line number yet.
    if (fields == 0 || m_row.fields == 0) m_row.line = m_nextLine;
    // `fields` may also count cells past kTrackedColumns, which were not kept; the cap keeps later
    // loops inside the vector.
    m_row.fields = std::min(fields, static_cast<int>(m_row.cells.size()));
    m_nextLine = m_row.line + m_breaks + 1;
    m_breaks = 0;
    if (!m_leadRead) {
        for (int c = 0; c < m_row.fields; ++c) m_leadBytes += m_row.cells[static_cast<std::size_t>(c)].text.size();
        Row copy;
        copy.line = m_row.line;
        copy.fields = m_row.fields;
        // Only the first `fields` cells are copied; those after them may still hold text of an
        // earlier, wider row.
        copy.cells.assign(m_row.cells.begin(), m_row.cells.begin() + m_row.fields);
        m_lead.push_back(std::move(copy));
        if (m_lead.size() >= static_cast<std::size_t>(kLeadRows) || m_leadBytes >= kLeadBytes) ReadLead();
    } else {
        // The row is passed without a copy and overwritten by the next line, so BodyRow has to
        // copy whatever it keeps.
        BodyRow(m_row);
    }
    // Tells Finish that no row is left open, or the last one would be taken twice.
    m_row.fields = 0;
}

// Only a cell first read as Text gets a second reading, with the form BackslashAsYen writes, and
// only when m_yenBackslash is set. Other shapes stand as first read.
NumberShape TableCheck::Shape(std::string_view text) const {
    NumberShape shape = NumberShape::Empty;
    ClassifyCellText(text, shape);
    if (m_yenBackslash && shape == NumberShape::Text) {
        std::string yen;
        if (BackslashAsYen(text, yen)) ClassifyCellText(yen, shape);
    }
    return shape;
}

// `only` ends as the last filled column, so it names the single cell only when the result is 1:
// cells filled in columns 1 and 4 give 2, with `only` at 4. In an empty row it is left as the
// caller set it.
int TableCheck::Filled(const Row& row, int* only) {
    int n = 0;
    for (int c = 0; c < row.fields; ++c) {
        if (!IsFilled(row.cells[static_cast<std::size_t>(c)].text)) continue;
        if (only) *only = c;
        ++n;
    }
    return n;
}

// Needs nothing of the columns or the head, so it works on rows of every kind. Each path through
// ReadLead and BodyRow calls it once a row; a second call would double the findings.
void TableCheck::CellChecks(const Row& row, int firstColumn) {
    for (int k = 0; k < row.fields; ++k) {
        const Cell& cell = row.cells[static_cast<std::size_t>(k)];
        const int c = firstColumn + k;
        const std::string_view text = cell.text;
        if (text.empty()) continue;
        if (m_quoted && text.find('\n') != std::string_view::npos) Emit(m_comma ? CheckNote::BreakInRecord : CheckNote::BreakInCell, row.line, c + 1, text);
        // Edge blanks hide the check for a spread name, so a cell gets at most one finding about
        // its blanks.
        if (cell.rawEdgeBlanks || HasEdgeBlanks(text)) Emit(CheckNote::EdgeBlanks, row.line, c + 1, text);
        else if (IsSpreadName(text)) Emit(CheckNote::SpreadName, row.line, c + 1, text);
        std::string found = PlatformCharacters(text);
        if (!found.empty()) Emit(CheckNote::PlatformCharacters, row.line, c + 1, text, std::move(found));
    }
}

// Runs once, from LineEnd when the lead is full or from Finish for a shorter table. The columns
// have to be complete before any row is replayed, since BodyRow, HeaderLike and DataRow rely on
// them.
void TableCheck::ReadLead() {
    m_leadRead = true;
    std::vector<Row> lead = std::move(m_lead);
    m_lead.clear();
    for (const Row& row : lead) {
        for (int c = row.fields - 1; c >= 0; --c)
            if (IsFilled(row.cells[static_cast<std::size_t>(c)].text)) {
                // The width reaches to the last filled cell of the lead rows; empty fields at the
                // end of a line add nothing, so "a,b,," is 2 wide.
                m_width = std::max(m_width, c + 1);
                break;
            }
    }
    // The head as the HTML5 page finds it (titles above, the head's rows, a units row).
    bool wide = m_width <= 1;
    // A table of one column passes at once, as it can have no row of two cells.
    for (std::size_t i = 0; i < lead.size() && !wide; ++i) wide = Filled(lead[i]) >= 2;
    if (lead.empty() || !wide) {
        // No row with two cells: nothing to call a header; the rows are checked cell by cell.
        for (const Row& row : lead) CellChecks(row);
        // m_headerLine is not set on this path, and FinishColumns reports nothing while it is 0.
        m_columns.resize(static_cast<std::size_t>(std::max(m_width, 0)));
        return;
    }
    std::vector<std::vector<std::string>> grid(lead.size());
    for (std::size_t i = 0; i < lead.size(); ++i) {
        // Each grid row gets the same width, so short rows are padded with empty cells.
        grid[i].resize(static_cast<std::size_t>(m_width));
        for (int c = 0; c < std::min(m_width, lead[i].fields); ++c) grid[i][static_cast<std::size_t>(c)] = lead[i].cells[static_cast<std::size_t>(c)].text;
    }
    const LeadLayout layout = FindLeadLayout(grid, 0, m_width, -1, true);
    grid.clear();
    // The layout's first head row may be blank; the header is the first row from there on with a
    // filled cell.
    std::size_t header = static_cast<std::size_t>(layout.headStart);
    while (header < lead.size() && Filled(lead[header]) == 0) ++header;
    if (header == lead.size()) {
        // Blank rows only.
        for (const Row& row : lead) CellChecks(row);
        m_columns.resize(static_cast<std::size_t>(m_width));
        return;
    }
    // One past the head's last row, kept between header + 1 and the number of rows held. With
    // headStart 2, two header rows and the header at 2 it is 4; if blank rows move the header to
    // 4, it is 5.
    const std::size_t end =
        std::min(lead.size(), std::max(header + 1, static_cast<std::size_t>(layout.headStart + std::max(layout.headerRows, 1))));
    const std::set<int> titles(layout.titles.begin(), layout.titles.end());
    // The data's first row.
    std::size_t data = end;
    while (data < lead.size() && Filled(lead[data]) == 0) ++data;

    m_columns.assign(static_cast<std::size_t>(m_width), Column{});
    m_headerLine = lead[header].line;
    // Joins the head's rows into one name a column. An upper row of 人口 and a blank over a lower
    // row of 男 and 女 gives "人口 男" and "人口 女". In the last row of the head a blank takes no name
    // from its left, so a column without a name stays nameless.
    for (std::size_t h = header; h < end; ++h) {
        const Row& row = lead[h];
        std::string carried;
        for (int c = 0; c < m_width; ++c) {
            const std::string_view text = c < row.fields ? TrimCellBlanks(row.cells[static_cast<std::size_t>(c)].text) : std::string_view{};
            Column& column = m_columns[static_cast<std::size_t>(c)];
            if (!text.empty()) {
                // Only a cell with text of its own widens the head or marks the column filled; a
                // carried name does neither.
                m_headWidth = std::max(m_headWidth, c + 1);
                column.filled = true;
                carried.assign(text);
                if (!column.name.empty()) column.name += ' ';
                column.name += text;
            } else if (h + 1 < end && !carried.empty()) {
                // A blank right of a name in an upper row of the head is its merged cell.
                if (!column.name.empty()) column.name += ' ';
                column.name += carried;
            }
        }
    }
    // The number columns: every filled cell of the first rows of data fits a number column, and
    // one at least is a number.
    std::vector<int> numbers(static_cast<std::size_t>(m_width)), texts(static_cast<std::size_t>(m_width));
    // (Counted in the first block of data: a second table below it has a head of its own.)
    for (std::size_t i = data; i < lead.size(); ++i) {
        const Row& row = lead[i];
        int only = 0;
        const int filled = Filled(row, &only);
        if (filled == 0) break;
        if (filled == 1 && m_width > 1) continue;
        for (int c = 0; c < std::min(row.fields, m_width); ++c) {
            const NumberShape shape = Shape(row.cells[static_cast<std::size_t>(c)].text);
            if (shape == NumberShape::Empty) continue;
            // A cell that is like a number but has no value counts on neither side, so a column of
            // such cells alone does not become a number column.
            if (!IsNumberLike(shape)) ++texts[static_cast<std::size_t>(c)];
            else if (IsNumberValue(shape)) ++numbers[static_cast<std::size_t>(c)];
        }
    }
    for (int c = 0; c < m_width; ++c) {
        Column& column = m_columns[static_cast<std::size_t>(c)];
        column.number = numbers[static_cast<std::size_t>(c)] > 0 && texts[static_cast<std::size_t>(c)] == 0;
        if (column.number && m_firstNumber < 0) m_firstNumber = c;
    }
    // Keys are the columns left of the first number column, or all columns when there is none:
    // with text, text, number, text only the first two are keys.
    for (int c = 0; c < m_width; ++c) m_columns[static_cast<std::size_t>(c)].key = !m_columns[static_cast<std::size_t>(c)].number && (m_firstNumber < 0 || c < m_firstNumber);

    for (std::size_t i = 0; i < lead.size(); ++i) {
        const Row& row = lead[i];
        if (i < header) {
            int only = 0;
            // A row above the header is called a title only if the layout lists it and it has a
            // single filled cell.
            if (Filled(row, &only) == 1 && titles.count(static_cast<int>(i))) Emit(CheckNote::TitleRow, row.line, only + 1, row.cells[static_cast<std::size_t>(only)].text);
            CellChecks(row);
            continue;
        }
        if (i == header) {
            if (header > 0) Emit(CheckNote::HeaderNotFirst, row.line, 0, {});
            std::map<std::string_view, int> seen;
            for (int c = 0; c < m_width; ++c) {
                const Column& column = m_columns[static_cast<std::size_t>(c)];
                const std::string_view cellText = c < row.fields ? std::string_view(row.cells[static_cast<std::size_t>(c)].text) : std::string_view{};
                if (column.name.empty()) continue;
                if (IsSymbolOnly(column.name)) Emit(CheckNote::SymbolName, row.line, c + 1, cellText);
                // emplace keeps the first entry, so each repeat points to the first column of that
                // name: A, B, A, A reports columns 3 and 4, both with detail "1". The views stay
                // valid because the names no longer change here.
                const auto [it, added] = seen.emplace(column.name, c);
                if (!added) Emit(CheckNote::SameName, row.line, c + 1, column.name, std::to_string(it->second + 1));
            }
            m_headerTexts.clear();
            // Only the head's first row is kept, for HeaderLike to recognise when it comes again.
            for (int c = 0; c < row.fields; ++c) m_headerTexts.emplace_back(TrimCellBlanks(row.cells[static_cast<std::size_t>(c)].text));
            CellChecks(row);
            continue;
        }
        if (i < end) {
            if (i == header + 1) Emit(CheckNote::SeveralHeaderRows, row.line, 0, {});
            CellChecks(row);
            continue;
        }
        // Blank rows or further head rows between the header and the data both lead here.
        if (i == data && data != header + 1) Emit(CheckNote::DataNotSecond, row.line, 0, {});
        BodyRow(row);
    }
}

// Tells the head of another table from data. Without a number column only a repetition of the
// first header can pass; otherwise a row of names passes too, if it fills a number column and no
// cell is like a number or a date.
bool TableCheck::HeaderLike(const Row& row) const {
    if (Filled(row) < 2) return false;
    // The first header again, or names where the number columns have numbers.
    bool same = static_cast<int>(m_headerTexts.size()) > 0;
    for (int c = 0; c < row.fields && same; ++c) {
        const std::string_view text = TrimCellBlanks(row.cells[static_cast<std::size_t>(c)].text);
        same = c < static_cast<int>(m_headerTexts.size()) ? text == m_headerTexts[static_cast<std::size_t>(c)] : text.empty();
    }
    if (same) return true;
    bool named = false;
    for (int c = 0; c < row.fields; ++c) {
        const std::string_view text = row.cells[static_cast<std::size_t>(c)].text;
        if (!IsFilled(text)) continue;
        if (IsNumberLike(Shape(text)) || ReadDateForm(TrimCellBlanks(text)) != DateForm::None) return false;
        if (c < m_width && m_columns[static_cast<std::size_t>(c)].number) named = true;
    }
    return named;
}

// The order of the tests matters: blank rows, notes, lone cells, a second head, and only then
// data. Blank and held rows wait here until a later row shows what they were.
void TableCheck::BodyRow(const Row& row) {
    int only = 0;
    const int filled = Filled(row, &only);
    if (filled == 0) {
        if (m_seenData && m_blankRun++ == 0) m_firstBlank = row.line;
        CellChecks(row);
        return;
    }
    const std::string_view first = row.cells[static_cast<std::size_t>(only)].text;
    if (filled == 1 && IsNoteText(first)) {
        Emit(CheckNote::NoteRow, row.line, only + 1, first);
        CellChecks(row);
        return;
    }
    const bool numberCell = only < m_width && m_columns[static_cast<std::size_t>(only)].number && IsNumberLike(Shape(first));
    // A record with one value, among records (no empty rows before it, as many fields as the
    // header), is data with empty cells; another row of one cell may be a heading or a note.
    const bool record = m_blankRun == 0 && m_held.empty() && row.fields >= m_headWidth && only < m_width &&
                        m_columns[static_cast<std::size_t>(only)].key;
    if (filled == 1 && m_width >= 2 && !numberCell && !record) {
        if (m_held.size() == kHeldRows) {
            // The held rows are bounded: the oldest is given up as a note, and reported before the
            // erase because the finding views its text.
            Emit(CheckNote::NoteRow, m_held.front().line, m_held.front().column, m_held.front().text);
            m_held.erase(m_held.begin());
        }
        // The blank run before the row moves into the held entry, so that blanks after it are
        // counted afresh; 0 means there were none.
        m_held.push_back(Held{row.line, only + 1, std::string(first), m_blankRun > 0 ? m_firstBlank : 0});
        m_blankRun = 0;
        CellChecks(row);
        return;
    }
    // A head is looked for only after a blank or held row; names directly below data are checked
    // as data. A second table is reported at the first held row, such as its title, and its rows
    // go on being checked against the first table's columns.
    if ((m_blankRun > 0 || !m_held.empty()) && HeaderLike(row)) {
        Emit(CheckNote::SecondTable, m_held.empty() ? row.line : m_held.front().line, 0,
             m_held.empty() ? std::string_view{} : std::string_view(m_held.front().text));
        m_held.clear();
        m_blankRun = 0;
        CellChecks(row);
        return;
    }
    if (!m_held.empty()) {
        if (m_held.front().blanksBefore > 0) Emit(CheckNote::SpacerRow, m_held.front().blanksBefore, 0, {});
        Emit(CheckNote::BlockHeading, m_held.front().line, m_held.front().column, m_held.front().text);
        m_held.clear();
    }
    if (m_blankRun > 0) Emit(CheckNote::SpacerRow, m_firstBlank, 0, {});
    m_blankRun = 0;
    CellChecks(row);
    DataRow(row);
}

void TableCheck::DataRow(const Row& row) {
    m_seenData = true;
    // Done before the loop takes references into m_columns, which a resize would leave dangling.
    if (static_cast<int>(m_columns.size()) < row.fields) m_columns.resize(static_cast<std::size_t>(row.fields));
    bool extra = false;
    int lastFilled = -1;
    for (int c = 0; c < row.fields; ++c)
        if (IsFilled(row.cells[static_cast<std::size_t>(c)].text)) lastFilled = c;
    for (int c = 0; c < row.fields; ++c) {
        const std::string_view text = row.cells[static_cast<std::size_t>(c)].text;
        Column& column = m_columns[static_cast<std::size_t>(c)];
        const NumberShape shape = Shape(text);
        const bool filled = shape != NumberShape::Empty;
        if (filled) column.filled = true;
        // Reported once a row, at the first filled cell past the head: under a head of two names,
        // an unquoted 東京,1,234 is reported at column 3.
        if (filled && !extra && m_comma && m_headWidth > 0 && c >= m_headWidth) {
            extra = true;
            Emit(CheckNote::ExtraFields, row.line, c + 1, text);
        }
        if (column.number) {
            switch (shape) {
                case NumberShape::Empty:
                    if (column.firstBlank == 0) column.firstBlank = row.line;
                    break;
                case NumberShape::Zero: column.zero = true; break;
                case NumberShape::Dash:
                    column.dash = true;
                    Emit(CheckNote::StatisticalSymbol, row.line, c + 1, text, std::string(TrimCellBlanks(text)));
                    break;
                case NumberShape::Symbol:
                case NumberShape::Marked:
                    Emit(CheckNote::StatisticalSymbol, row.line, c + 1, text, std::string(TrimCellBlanks(text)));
                    break;
                case NumberShape::Decorated: Emit(CheckNote::DecoratedNumber, row.line, c + 1, text); break;
                case NumberShape::WithUnit: Emit(CheckNote::NumberWithUnit, row.line, c + 1, text); break;
                case NumberShape::Text:
                    Emit(IsNoteText(text) ? CheckNote::NoteInColumn : CheckNote::TextInNumberColumn, row.line, c + 1, text);
                    break;
                case NumberShape::Plain: break;
            }
            if (!column.mixReported && column.firstBlank != 0 && (column.zero || column.dash)) {
                column.mixReported = true;
                Emit(column.zero ? CheckNote::BlanksAndZeros : CheckNote::BlanksAndDashes, column.firstBlank, c + 1, {});
            }
            continue;
        }
        if (!filled) {
            // A blank key is taken as left out only if text stood above it and something to its
            // right is filled. Each run is reported once, at its first blank: 東京, blank, blank,
            // 大阪, blank gives findings in the second and fifth rows.
            if (column.key && !column.aboveText.empty() && !column.inRun && lastFilled > c) {
                column.inRun = true;
                Emit(CheckNote::LeftOut, row.line, c + 1, {}, column.aboveText);
            }
            continue;
        }
        if (column.key) {
            column.aboveText.assign(TrimCellBlanks(text));
            column.inRun = false;
        }
        if (column.name.empty() && IsNoteText(text)) Emit(CheckNote::NoteInColumn, row.line, c + 1, text);
        const DateForm form = ReadDateForm(TrimCellBlanks(text));
        if (form == DateForm::None) continue;
        // A date in an era form passes when the cell directly left or right gives the Western
        // year.
        if (IsEraForm(form)) {
            const bool before = c > 0 && GivesWesternYear(row.cells[static_cast<std::size_t>(c - 1)].text);
            const bool after = c + 1 < row.fields && GivesWesternYear(row.cells[static_cast<std::size_t>(c + 1)].text);
            if (!before && !after) Emit(CheckNote::EraWithoutYear, row.line, c + 1, text);
        }
        // The first date sets the column's form; only the first that departs from it is reported.
        if (column.form == DateForm::None) {
            column.form = form;
        } else if (form != column.form && !column.formReported) {
            column.formReported = true;
            Emit(CheckNote::MixedDates, row.line, c + 1, text);
        }
    }
}

void TableCheck::Finish() {
    // Closes a last row for which no LineEnd came.
    if (m_row.fields > 0) LineEnd(0, m_row.fields);
    if (!m_leadRead) ReadLead();
    // No data followed these rows, so they were notes. This has to come after ReadLead, whose
    // replay may itself hold rows back.
    for (const Held& held : m_held) Emit(CheckNote::NoteRow, held.line, held.column, held.text);
    m_held.clear();
    FinishColumns();
    if (!m_encoding.empty()) Emit(CheckNote::Encoding, 0, 0, {}, m_encoding);
}

void TableCheck::FinishColumns() {
    if (m_headerLine == 0) return;
    int lastFilled = -1;
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
        if (m_columns[static_cast<std::size_t>(c)].filled) lastFilled = c;
    // An empty column counts as a spacer only with a filled one to its right; empty columns at the
    // right edge are passed over.
    for (int c = 0; c < lastFilled; ++c) {
        const Column& column = m_columns[static_cast<std::size_t>(c)];
        if (!column.filled) Emit(CheckNote::SpacerColumn, m_headerLine, c + 1, {});
    }
    for (int c = 0; c <= lastFilled; ++c) {
        const Column& column = m_columns[static_cast<std::size_t>(c)];
        if (column.filled && column.name.empty()) Emit(CheckNote::NamelessColumn, m_headerLine, c + 1, {});
    }
}

}  // namespace korvane
