// The cell table of one conversion run: a 10001 x 513 grid of Shift_JIS cell texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Callers see the fixed grid; only the rows and cells written since the last clear are held,
// so an idle program pays nothing for it and a clear costs what the last run used.
class CellTable {
public:
    static constexpr int kRows = 10001;
    static constexpr int kColumns = 513;

    int ColumnCount = 0;  // largest number of fields on any completed line; 0 when clear
    int RowCount = 0;     // rows 0..RowCount-1 in use; while splitting, the row being filled

    // Text of cell (row, column); empty for every cell not written since the last clear and
    // for indexes outside the grid.
    std::string_view Cell(int row, int column) const;

    // Sets cell (row, column); indexes outside the grid are ignored.
    void SetCell(int row, int column, std::string_view text);

    // Empties every cell and sets both counts to 0.
    void ClearCellTable();

private:
    struct CellRef {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    std::vector<std::vector<CellRef>> m_rows;  // only rows written since the clear
    std::string m_arena;                        // the bytes of every cell, one after another
};

}  // namespace korvane
