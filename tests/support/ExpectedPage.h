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

}  // namespace korvane::test
