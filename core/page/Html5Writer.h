// The table page for publishing: an HTML5 document (or only its table) in UTF-8, styled by CSS
// made from the nine look values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/ByteSink.h"
#include "core/page/OrderedBlocks.h"
#include "core/page/TableFormat.h"
#include "core/page/TableLayout.h"

namespace korvane {

// The class of the table element, and of a cell that reads as a number (see ReadsAsNumber).
inline constexpr std::string_view kHtml5TableClass = "kv-table";
inline constexpr std::string_view kHtml5NumberClass = "kv-num";
// The class of a code (see CellText::Code): left-aligned, never broken.
inline constexpr std::string_view kHtml5CodeClass = "kv-code";

// What the HTML5 page holds besides the table's look.
struct Html5Options {
    std::string lang = "ja";  // the document's language tag
    std::string title;        // the document's title, as text; of no text (blanks only): "表"
    std::string caption;      // the table's caption, as text; empty: none
    bool header = false;      // the first row is the table's head
    bool raw = false;         // cells are copied in as markup; otherwise written as text
    bool fragment = false;    // only the table element, for a page of the user's own
    // The table's layout as offices lay it out (see TableLayout.h): title rows to the caption,
    // header rows with their spans and units, notes to the foot, empty edges dropped.
    bool layout = true;
    int headerRows = -1;      // with the layout: the head's rows (0 to kMaxHeaderRows); -1: found
    bool rowHeader = false;   // the first column's cells head their rows, and stay in view sideways
    bool dark = true;         // a dark variant of the look when the reader's system asks for one
    // The input was Shift_JIS: a backslash before a number is Excel's yen sign (see BackslashAsYen).
    bool yenBackslash = false;
};

// Columns of the input, [first, end); end < 0 is none chosen.
struct Html5Columns {
    int first = 0;
    int end = -1;
    bool operator==(const Html5Columns&) const = default;
};

// What the style sheet is written for.
struct Html5SheetKind {
    bool page = false;  // the full page's own: with the page's background (a site's page keeps its own)
    bool dark = true;   // with the dark variant
};

// The style sheet made of `format`: page and table background, the border's width, the light
// colour on the top and left edges and the dark on the bottom and right (of the table and of its
// cells), cell padding and spacing, collapsed borders, the table's place, right-aligned numbers
// and a head that stays in view. A value that is not a colour or a size of the format dialog is
// taken from the defaults.
// The page's own sheet (`kind.page`) also gives the page's background; with `kind.dark`, a screen in
// dark mode gets the same colours with their lightness inverted; a printed page has no sticky
// head and no row split across pages.
std::string Html5StyleSheet(const TableFormat& format, Html5SheetKind kind = {});

// Appends the UTF-8 `text` to `out` as the content of an element: & < > " as references unless
// `raw`, every line break (LF, CR LF or CR) as <br>, and what an HTML document may not hold
// (control characters other than TAB, LF, FF and CR, noncharacters, bytes of no valid UTF-8
// sequence) as U+FFFD.
void AppendHtml5Text(std::string& out, std::string_view text, bool raw);

// How a page's body cells are rendered: on `workers` threads beside the caller's (0: all on the
// caller's; -1: as many as the processors allow, see DefaultHtml5Workers), in blocks of
// `blockCells` cells or `blockBytes` bytes of text, once `after` bytes of cells were written on
// the caller's thread (a small table takes no thread). The bytes are the same either way.
struct Html5Workers {
    int workers = -1;
    std::size_t blockCells = 4096;
    std::size_t blockBytes = 256 << 10;
    std::size_t after = 1 << 20;
};
int DefaultHtml5Workers();

// What a body cell's markup depends on, fixed once the page's head is written.
struct Html5BodyRules {
    bool raw = false;
    bool yenBackslash = false;
    int rowHeadColumn = -1;  // the column whose cells head their rows; -1: none
    std::vector<bool> numberColumns;
    bool NumberColumn(int column) const {
        return column >= 0 && static_cast<std::size_t>(column) < numberColumns.size() && numberColumns[column];
    }
};

// Writes the page row by row, so that a table of any size streams through. Lines end with LF.
// A cell is marked by its text (see ClassifyCellText): a number and a code by their classes, a
// cell that is exactly a date (see ReadsAsDate) in a <time> element that gives the day. With the
// layout, the body rows among the first rows held tell the number columns (see ColumnTally),
// whose symbols and head cells are right-aligned with their numbers.
class Html5DocumentWriter {
public:
    Html5DocumentWriter(const TableFormat& format, const Html5Options& options, ByteSink& out);
    void Head();                       // up to the table's caption
    void BeginRow();                   // a row: the head's with Html5Options::header, else the body's
    void Cell(std::string_view text);  // one cell, UTF-8
    void EndRow();
    void Tail();                       // from the end of the table to the end of the document

    // With the layout: the columns to show, as the rows of a whole pass found them (Seen); without
    // a call, the page shows the columns filled in its first rows.
    void ShowColumns(Html5Columns columns) { m_shown = columns; }
    // The columns the page showed, and those any row filled: when a later row filled one outside,
    // the page dropped text and must be written again with ShowColumns(Seen()).
    Html5Columns Shown() const { return m_shown; }
    Html5Columns Seen() const { return m_seen; }
    bool ShowedAll() const;
    // The body's cells rendered as `workers` says (by default, on the threads there are to
    // spare). The order-dependent decisions (the head, notes, blank rows, the columns) stay on
    // the caller's thread; only the cells' markup is made on the others.
    void RenderBody(Html5Workers workers) { m_workers = workers; }

private:
    enum class RowState { Open, Undecided, MaybeNote };
    void OpenTable(const std::vector<std::string>& titles);
    void Analyse();
    void BodyBegin();
    void BodyCell(int column, std::string_view text);
    void BodyEnd();
    void OpenBodyRow();
    void WriteBodyCell(int column, std::string_view text);
    void StartWorkers();
    void Emit(std::string_view bytes);  // in order with the cells, on whichever thread
    ByteSink& Direct();                 // the sink, all that was recorded written first
    void SetRules();
    void HeadCellAsItIs(int column, std::string_view text);  // a head cell without spans
    bool NumberColumn(int column) const;  // known once the layout's first rows are read
    std::string_view AsWritten(std::string_view text);  // the text with Excel's yen sign, if any
    void LeadRowTooLong(int column, std::string_view text);
    void FlushHeld();
    void WriteFoot();

    const TableFormat& m_format;
    const Html5Options& m_options;
    ByteSink& m_out;
    int m_rows = 0;
    bool m_inHead = false;
    bool m_bodyOpen = false;
    int m_column = 0;  // the next cell's column in the input
    // With the layout: the first rows, held until the head is found.
    bool m_leading = true;
    std::vector<std::vector<std::string>> m_lead;
    std::size_t m_leadBytes = 0;
    std::size_t m_rowBlanks = 0;  // blanks that open the row being held, not held themselves
    Html5Columns m_shown;
    Html5Columns m_seen{INT32_MAX, -1};
    // Body rows: one being decided (blank, a note, or a row), blank rows not yet written, and
    // notes held until a row follows them (then they are rows) or the table ends (its foot).
    RowState m_state = RowState::Open;
    int m_cellsOut = 0;
    std::string m_noteText;
    int m_blankRun = 0;
    std::vector<HeldNote> m_notes;
    std::size_t m_notesBytes = 0;
    // The number columns (see ColumnTally), by input column, told by the body rows among the
    // first rows held for the layout.
    std::vector<bool> m_numberColumns;
    std::string m_yen;  // a cell's text with its backslash as ¥
    Html5BodyRules m_rules;
    Html5Workers m_workers;
    std::size_t m_bodyBytes = 0;  // of the cells written before the workers start
    // A cell longer than this is written on the caller's thread, not copied into a block.
    static constexpr std::size_t kBlockCellBytes = 1 << 20;
    std::unique_ptr<OrderedBlocks> m_blocks;  // while the workers render
};

}  // namespace korvane
