// The window's page's row sinks: its cells as HtmlDocumentWriter writes them, short lines padded.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/page/HtmlWriter.h"
#include "core/page/RowSinks.h"
#include "core/text/Cp932.h"
#include "core/text/Utf8.h"
#include "core/text/kernels/ByteRuns.h"

namespace korvane {

// Each cell copied in as it stands, as the window's page holds it.
struct HtmlCells {
    HtmlDocumentWriter& writer;
    bool breaksPossible;  // only quoted fields can hold a line break
    void BeginRow() { writer.BeginRow(); }
    void Cell(std::string_view text) {
        if (breaksPossible) writer.Cell(text);
        else writer.CellWithoutBreaks(text);
    }
    void EmptyCell() { writer.CellWithoutBreaks({}); }
    void EndRow() { writer.EndRow(); }
};

// Each cell as the page options say: as text when escaping, and UTF-8 cells of a Shift_JIS page
// in the code page, with a reference for every character it lacks.
struct ConvertingCells {
    HtmlDocumentWriter& writer;
    bool escape;
    bool encode;
    bool breaksPossible;  // only quoted fields can hold a line break
    std::string buffer;
    void BeginRow() { writer.BeginRow(); }
    void EmptyCell() { writer.CellWithoutBreaks({}); }
    void EndRow() { writer.EndRow(); }
    void Cell(std::string_view text) {
        if (StaysAsItIs(text)) {
            if (breaksPossible) writer.Cell(text);
            else writer.CellWithoutBreaks(text);
            return;
        }
        // ASCII is the same in the code page: a cell without other bytes only has its markup
        // written as text.
        const bool toEncode = encode && !WithinAscii(text);
        auto write = [&](std::string& out) {
            if (toEncode) AppendUtf8WithReferences(text, out, escape);
            else AppendAsText(out, text);
        };
        // A cell with a line break has it written as the page's line end, from a text of its own.
        if (breaksPossible && std::memchr(text.data(), '\n', text.size()) != nullptr) {
            buffer.clear();
            write(buffer);
            writer.Cell(buffer);
            return;
        }
        // Else the cell is written straight into the page. It has a byte outside ASCII or a
        // markup byte, which no number has: it reads as no number, before as after.
        if (toEncode) writer.LeftCellWithoutBreaks(write);
        else writer.LeftCellAsText(text);
    }
    // Whether the cell is written as it stands: no byte outside ASCII to encode, and no markup
    // byte to escape. Most cells of a spreadsheet are.
    bool StaysAsItIs(std::string_view text) const { return !kernels::HasHighOrMarkup(text, encode, escape); }
    static bool WithinAscii(std::string_view text) { return !kernels::HasHighOrMarkup(text, true, false); }
};

using HtmlRows = PaddedRows<HtmlCells>;
using ConvertingRows = PaddedRows<ConvertingCells>;

}  // namespace korvane
