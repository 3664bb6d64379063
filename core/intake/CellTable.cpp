/*
 * SetCell appends text to one arena and records its offset and length, which Cell turns back into
 * a view; a later SetCell or clear can invalidate that view.
 */
#include "core/intake/CellTable.h"

namespace korvane {

std::string_view CellTable::Cell(int row, int column) const {
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return {};
    const auto& cells = m_rows[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size()) return {};
    const CellRef& ref = cells[static_cast<std::size_t>(column)];
    return std::string_view(m_arena).substr(ref.offset, ref.length);
}

void CellTable::SetCell(int row, int column, std::string_view text) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
    if (static_cast<std::size_t>(row) >= m_rows.size()) m_rows.resize(static_cast<std::size_t>(row) + 1);
    auto& cells = m_rows[static_cast<std::size_t>(row)];
    // Skipped columns get length 0 and read as empty: writing column 3 of a new row makes four
    // entries.
    if (static_cast<std::size_t>(column) >= cells.size()) cells.resize(static_cast<std::size_t>(column) + 1);
    // The offset is taken before the append, so it marks where this text starts; a rewritten
    // cell's old bytes stay until the clear.
    CellRef ref{static_cast<uint32_t>(m_arena.size()), static_cast<uint32_t>(text.size())};
    m_arena.append(text);
    cells[static_cast<std::size_t>(column)] = ref;
}

void CellTable::ClearCellTable() {
    RowCount = 0;
    ColumnCount = 0;
    // Give the memory back: a run that failed on a huge file must not keep its cells.
    std::vector<std::vector<CellRef>>().swap(m_rows);
    std::string().swap(m_arena);
}

}  // namespace korvane
