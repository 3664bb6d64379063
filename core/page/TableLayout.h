// The layout of a table as Japanese offices publish it, recovered from its flat rows: title rows
// above it, header rows whose merged cells left blanks, a units row, notes below it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Rows held at the start of a table to find its layout: enough for the titles, a head of
// kFoundHeaderRows rows, a units row and a few rows of data to tell numbers by.
inline constexpr int kLeadRows = 12;
inline constexpr std::size_t kLeadBytes = 1 << 20;
// A head wider than this many columns is written as it is, a row at a time, without spans or
// units: working them out takes memory for each of its cells.
inline constexpr int kLayoutColumns = 1024;
// A head found has at most this many rows (its units row besides); one given, kMaxHeaderRows.
inline constexpr int kFoundHeaderRows = 4;
inline constexpr int kMaxHeaderRows = 8;
// Notes held back at a time, waiting to see whether the table ends with them; past either bound
// they are written as rows of the body.
inline constexpr int kHeldNotes = 32;
inline constexpr std::size_t kHeldNoteBytes = 1 << 20;

// A notes row held back: the blank rows before it and its text.
struct HeldNote {
    int blanksBefore = 0;
    std::string text;
};

// Whether `text` opens a note: it begins with ※, 注, （注）, (注), 資料, 出典 or 備考.
bool IsNoteText(std::string_view text);

// Whether `text` is a unit as a units row writes it: （人）, (千円), 単位：円, 単位 円 (at most
// 16 characters).
bool IsUnitText(std::string_view text);

// Whether `text` reads as a number or as one of the symbols statistical tables put in place of
// one (－ - … x X p r # * ･, or a number followed by p or r).
bool ReadsAsNumberOrSymbol(std::string_view text);

// What the first rows of a table make of it.
struct LeadLayout {
    std::vector<int> titles;  // the title rows (one filled cell each)
    int headStart = 0;        // the first row after the titles (and the blank rows among them)
    int headerRows = 0;       // the rows of the head from headStart, a units row among them
    bool unitsRow = false;    // the head's last row holds units
};

// Finds the layout of `rows` (each as wide as the table, cells in [first, end) shown), the first
// rows of a table: `headerRows` >= 0 is the head's rows as given; else, with `header`, the head
// is found: the number columns are those whose last filled cell in `rows` is a number (a lone
// symbol is not enough); the head is the rows above the first row with a number (or a symbol)
// in a number column and no other text in any, but for blank rows right above that row; one
// row when that row is the first or none is found within kFoundHeaderRows + 1 filled rows.
LeadLayout FindLeadLayout(const std::vector<std::vector<std::string>>& rows, int first, int end, int headerRows,
                          bool header);

// One cell of a head, its spans found from the blanks merged cells leave.
struct HeadCell {
    int column = 0;  // relative to the first column shown
    int colspan = 1;
    int rowspan = 1;
    std::string text;
    std::string unit;  // the units row's text(s) under it
    std::string name;  // the column's full name when it differs from the text: heads joined, unit
};

// The head's cells row by row, from `rows` (each cut to the columns shown), with `units` (the
// units row, or empty) put into the cell heading each unit's column. A blank right of a filled
// cell is covered by its colspan; a blank (or blanks, under a cell that spans) below a filled
// cell in the rows above the last, by its rowspan. Fails (empty) when a unit's column is headed
// by a cell that spans several: the units row is then a row of the head as it is.
std::vector<std::vector<HeadCell>> BuildHead(const std::vector<std::vector<std::string_view>>& rows,
                                             const std::vector<std::string_view>& units);

}  // namespace korvane
