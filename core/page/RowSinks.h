// What a split hands each line's fields to, for every kind of page: a row sink that pads short
// lines to a width, over the cells of a page kind (see HtmlRows.h, Html5Rows.h), and one that
// only counts.
#pragma once

#include <string_view>

namespace korvane {

// Writes each line's cells as they are split, padding short lines with empty cells to the column
// count; a negative count takes the first line's. `Cells` writes a row's start, a cell, an empty
// cell and a row's end of its page.
template <class Cells>
struct PaddedRows {
    Cells cells;
    int columnCount;
    void Field(int, int column, std::string_view text) {
        if (column == 0) cells.BeginRow();
        cells.Cell(text);
    }
    void LineEnd(int, int fields) {
        if (columnCount < 0) columnCount = fields;
        for (int c = fields; c < columnCount; ++c) cells.EmptyCell();
        cells.EndRow();
    }
};

// A split that only counts lines and fields (a pass that checks the text before a page is written).
struct CountingSink {
    void Field(int, int, std::string_view) {}
    void LineEnd(int, int) {}
};

}  // namespace korvane
