// The machine-readability check of a table, fed the same split rows as the HTML5 page: each
// finding is handed to a callback as soon as it is known, and only a bounded number of rows is
// held back (the first rows, whose layout decides the rest, and rows that may turn out to be
// notes below the table).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Limits.h"
#include "core/check/CellReading.h"

namespace korvane {

// What a finding says, one kind of each rule (the message that explains it is the front-end's).
enum class CheckNote : unsigned char {
    SecondTable,         // L1-02: after empty rows, a block of rows with a header of its own
    SpacerRow,           // L1-03: empty rows inside the table
    SpacerColumn,        // L1-03: an empty column inside the table
    BlockHeading,        // L1-03: a row of one cell that splits the data into blocks
    TitleRow,            // L1-04: a title above the header
    NoteRow,             // L1-04: a note or other text below (or inside) the table
    NoteInColumn,        // L1-04: a note in a cell of the data
    NamelessColumn,      // L1-05: a column with data and no name
    SymbolName,          // L1-05: a column whose name is only a symbol
    EdgeBlanks,          // L1-06: blanks at the start or the end of a cell
    SpreadName,          // L1-06: a name spread by blanks (東　京)
    BreakInCell,         // L1-06: a line break inside a cell of a tab-separated text
    PlatformCharacters,  // L1-08: characters that depend on the platform (listed in `detail`)
    BlanksAndZeros,      // L1-09: a number column with both empty cells and zeros
    BlanksAndDashes,     // L1-09: a number column with both empty cells and dashes
    BreakInRecord,       // L1-14: a line break inside a record of a CSV
    ExtraFields,         // L1-15: more fields than the header has
    DecoratedNumber,     // L2-01: grouping commas, full-width digits, currency, 円, % in a number
    NumberWithUnit,      // L2-01: a unit or a note mark after a number
    TextInNumberColumn,  // L2-01: text in a column of numbers
    LeftOut,             // L2-02: an empty cell standing for the value above it (in `detail`)
    SeveralHeaderRows,   // L2-03: a header of more than one row
    SameName,            // L2-03: two columns with the same name (the other's column in `detail`)
    HeaderNotFirst,      // L3-01: the header is not the first row
    DataNotSecond,       // L3-01: the data does not start on the row after the header
    StatisticalSymbol,   // L3-03: a statistical symbol (or a marked number) in a number column
    EraWithoutYear,      // L3-05: a Japanese era date without a Western year beside it
    MixedDates,          // L3-05: dates written in more than one way in a column
    Encoding,            // L3-08: the input's charset and mark (in `detail`), to be stated
};

// The rule a note belongs to, and whether it is a notice (to be stated or kept knowingly) rather
// than a fault: notices do not make a check fail.
std::string_view RuleOf(CheckNote note);
bool IsNotice(CheckNote note);

// One finding. `line` and `column` count from 1 as an editor counts lines and a spreadsheet
// columns (the field's number); 0 where the finding is the whole file's (line) or the whole
// row's (column).
struct CheckFinding {
    CheckNote note;
    std::int64_t line = 0;
    int column = 0;
    std::string_view text;  // the cell's text (UTF-8), valid during the callback
    std::string detail;     // what the note lists: characters, a value, a charset
};

// The input's charset as read, for L3-08: "Shift_JIS", "UTF-8", "UTF-8 BOM", "UTF-16LE BOM",
// "UTF-16BE BOM", "UTF-16LE".
std::string_view EncodingName(bool utf8, bool utf16, bool mark, bool bigEndian);

// A row sink for StreamSplitter (Field, RawField, LineEnd) over the UTF-8 text of a table in
// `format`; Finish after the last row. `level` (1 to 3) drops rules above it.
class TableCheck {
public:
    // The columns whose cells are kept for the checks of rows and columns: Excel's widest sheet.
    static constexpr int kTrackedColumns = 16384;

    using Report = std::function<void(const CheckFinding&)>;
    TableCheck(InputFormat format, int level, Report report);

    void RawField(std::string_view raw);
    void Field(int row, int column, std::string_view text);
    void LineEnd(int row, int fields);
    void Finish();
    // States the input's charset (an L3-08 notice, reported last by Finish).
    void Encoding(std::string_view name);
    // Reads a backslash before a number as Excel's yen, as the page does in Shift_JIS text.
    void ReadBackslashAsYen() { m_yenBackslash = true; }

    std::int64_t Lines() const { return m_nextLine - 1; }

private:
    struct Cell {
        std::string text;
        bool rawEdgeBlanks = false;  // the field had blanks at an end before the CSV rule took them off
    };
    struct Row {
        std::int64_t line = 0;
        std::vector<Cell> cells;
        int fields = 0;
    };
    struct Column {
        bool number = false;       // a number column (decided by the first rows)
        bool filled = false;       // a cell of the table (head or data) is filled
        bool key = false;          // a text column left of the first number column
        std::string name;          // the head's texts joined
        std::int64_t firstBlank = 0;
        bool zero = false, dash = false;
        bool mixReported = false;
        DateForm form = DateForm::None;
        bool formReported = false;
        bool above = false;        // the cell above (in the last data row) is filled
        std::string aboveText;
        bool inRun = false;
    };
    struct Held {
        std::int64_t line;
        int column;
        std::string text;
        std::int64_t blanksBefore;
    };

    void Emit(CheckNote note, std::int64_t line, int column, std::string_view text, std::string detail = {});
    void ReadLead();
    // The checks of each cell on its own; the row's first cell is in column `firstColumn`.
    void CellChecks(const Row& row, int firstColumn = 0);
    void BodyRow(const Row& row);
    void DataRow(const Row& row);
    bool HeaderLike(const Row& row) const;
    void FinishColumns();
    static int Filled(const Row& row, int* only = nullptr);
    // How a cell's number is written, as the page reads the cell.
    NumberShape Shape(std::string_view text) const;

    InputFormat m_format;
    int m_level;
    Report m_report;
    bool m_comma;
    bool m_quoted;
    std::int64_t m_nextLine = 1;
    std::int64_t m_breaks = 0;  // line feeds inside the fields of the row being split
    bool m_rawEdge = false;
    Row m_row;
    std::vector<Row> m_lead;
    std::size_t m_leadBytes = 0;
    bool m_leadRead = false;
    int m_width = 0;
    int m_headWidth = 0;
    std::int64_t m_headerLine = 0;
    std::vector<std::string> m_headerTexts;
    std::vector<Column> m_columns;
    int m_firstNumber = -1;
    bool m_seenData = false;
    std::int64_t m_blankRun = 0, m_firstBlank = 0;
    std::vector<Held> m_held;
    std::string m_encoding;
    bool m_yenBackslash = false;
};

}  // namespace korvane
