/*
 * Fills the caller's table from a file, then renders a table as one string; the table is all that
 * passes between the two steps.
 */
#include "core/convert/WindowConversion.h"

#include "core/page/HtmlWriter.h"

namespace korvane {

Outcome ReadIntoTable(const std::string& path, Charset charset, InputFormat format, std::string_view sourceFileName,
                      SourceText& source, CellTable& table) {
    // Cleared before the read, so a failed read leaves an empty table, not the last run's cells.
    table.ClearCellTable();
    Outcome read = ReadSourceFile(path, charset, source);
    if (!read.ok()) return read;
    return SplitSourceText(source.View(), format, sourceFileName, table);
}

std::string BuildPage(const CellTable& table, const TableFormat& format) {
    return BuildHtmlDocument(table, format, LineEnds::CrLf);
}

}  // namespace korvane
