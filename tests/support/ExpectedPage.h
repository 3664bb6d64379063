// The page a conversion should give, built from the core's own splitter and writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/intake/CellTable.h"
#include "core/intake/FieldSplitter.h"
#include "core/page/HtmlWriter.h"

namespace korvane::test {

// What the window holds (and Save and the converter write) after converting `source`.
inline std::string ExpectedPage(std::string_view source, InputFormat format = InputFormat::Csv,
                                const TableFormat& f = TableFormat::Defaults()) {
    CellTable t;
    EXPECT_TRUE(SplitSourceText(source, format, "", t).ok());
    return BuildHtmlDocument(t, f, LineEnds::CrLf);
}

// The UTF-8 page the converter writes with --page-charset utf8 for the UTF-8 text `source`
// (cells copied, or written as text with `escape`).
inline std::string ExpectedUtf8Page(std::string_view source, InputFormat format = InputFormat::Csv, bool escape = false) {
    CellTable t;
    EXPECT_TRUE(SplitSourceText(source, format, "", t).ok());
    std::string document;
    ByteSink sink(document);
    HtmlDocumentWriter writer(TableFormat::Defaults(), LineEnds::CrLf, sink, PageCharset::Utf8);
    writer.Head();
    for (int r = 0; r < t.RowCount; ++r) {
        writer.BeginRow();
        for (int c = 0; c < t.ColumnCount; ++c) {
            std::string cell;
            if (escape) AppendAsText(cell, t.Cell(r, c));
            else cell = t.Cell(r, c);
            writer.Cell(cell);
        }
        writer.EndRow();
    }
    writer.Tail();
    return document;
}

}  // namespace korvane::test
