#include "core/intake/FieldSplitter.h"

#include <exception>
#include <utility>

#include "core/text/Blanks.h"
#include "core/text/Messages.h"

namespace korvane {

std::string_view CleanCsvField(std::string_view raw) {
    // A Shift_JIS full-width space (0x81 0x40) is not blank and is kept.
    std::string_view t = TrimBlanks(raw);
    if (!t.empty() && t.front() == '"' && t.back() == '"') {
        if (t.size() == 1) return {};
        return t.substr(1, t.size() - 2);
    }
    return t;
}

Outcome SplitFailure(SplitStatus status, MessagePiece source) {
    const Message id = status == SplitStatus::TooManyRows      ? Message::TooManyRows
                       : status == SplitStatus::TooManyColumns ? Message::TooManyColumns
                                                               : Message::CannotProcess;
    return FailWith(id, {std::move(source)});
}

namespace {
struct TableSink {
    CellTable& table;
    void Field(int row, int column, std::string_view text) { table.SetCell(row, column, text); }
    void LineEnd(int, int) {}
};
}  // namespace

Outcome SplitSourceText(std::string_view sourceText, InputFormat format, std::string_view sourceFileName,
                        CellTable& table) {
    SplitStatus status;
    try {
        TableSink sink{table};
        status = SplitFields(sourceText, format, sink, table.RowCount, table.ColumnCount);
    } catch (const std::exception&) {
        // Memory running out while cells are stored ends the split like a field over its limit.
        status = SplitStatus::FieldTooLong;
    }
    if (status == SplitStatus::Ok) return {};
    return SplitFailure(status, MessagePiece::CodePage(std::string(sourceFileName)));
}

}  // namespace korvane
