// The HTML5 page's row sink: its cells as Html5DocumentWriter writes them, short lines padded.
#pragma once

#include <string_view>

#include "core/page/Html5Writer.h"
#include "core/page/RowSinks.h"

namespace korvane {

struct Html5Cells {
    Html5DocumentWriter& writer;
    void BeginRow() { writer.BeginRow(); }
    void Cell(std::string_view text) { writer.Cell(text); }
    void EmptyCell() { writer.Cell({}); }
    void EndRow() { writer.EndRow(); }
};

using Html5Rows = PaddedRows<Html5Cells>;

}  // namespace korvane
