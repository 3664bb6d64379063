// The cell table: the fixed-grid contract, clearing, and the counts a split leaves.
#include <gtest/gtest.h>

#include "core/intake/CellTable.h"
#include "core/intake/FieldSplitter.h"

using namespace korvane;

TEST(CellTable, CellsOutsideWhatWasWrittenReadEmpty) {
    CellTable t;
    EXPECT_EQ(t.Cell(0, 0), "");
    EXPECT_EQ(t.Cell(10000, 512), "");
    EXPECT_EQ(t.Cell(-1, 3), "");
    EXPECT_EQ(t.Cell(10001, 0), "");
    t.SetCell(2, 4, "x");
    EXPECT_EQ(t.Cell(2, 4), "x");
    // The neighbours in the same row and the same column stay empty, so a swapped or shifted index
    // in the table would show here.
    EXPECT_EQ(t.Cell(2, 3), "");
    EXPECT_EQ(t.Cell(1, 4), "");
    t.SetCell(10001, 0, "ignored");
    t.SetCell(0, 513, "ignored");
    EXPECT_EQ(t.Cell(0, 0), "");
}

TEST(CellTable, ShortLinesReadAsRectangular) {
    CellTable t;
    ASSERT_TRUE(SplitSourceText("a,b,c\nd\ne,f\n", InputFormat::Csv, "", t).ok());
    // The newline after "e,f" ends the third row and does not open a fourth. The widest line,
    // "a,b,c", sets the column count for all three.
    EXPECT_EQ(t.RowCount, 3);
    EXPECT_EQ(t.ColumnCount, 3);
    EXPECT_EQ(t.Cell(1, 0), "d");
    EXPECT_EQ(t.Cell(1, 1), "");
    EXPECT_EQ(t.Cell(1, 2), "");
}

TEST(CellTable, ClearLeavesNothingOfAnEarlierRun) {
    CellTable t;
    std::string big;
    for (int r = 0; r < 300; ++r) big += "aaa,bbb,ccc,ddd\n";
    ASSERT_TRUE(SplitSourceText(big, InputFormat::Csv, "", t).ok());
    t.ClearCellTable();
    EXPECT_EQ(t.RowCount, 0);
    EXPECT_EQ(t.ColumnCount, 0);
    ASSERT_TRUE(SplitSourceText("z\n", InputFormat::Csv, "", t).ok());
    EXPECT_EQ(t.Cell(0, 0), "z");
    // The second split fills only (0, 0), so row 0 starts at column 1 and the other 1199 of the
    // 300 x 4 earlier cells must read empty.
    for (int r = 0; r < 300; ++r)
        for (int c = (r == 0 ? 1 : 0); c < 4; ++c) ASSERT_EQ(t.Cell(r, c), "") << r << "," << c;
}

TEST(CellTable, FailedSplitThenSuccessfulOneCountsOnlyTheSecond) {
    CellTable t;
    // 300 commas separate 301 empty fields, and the split fails on this line after a valid first
    // one.
    std::string wide(300, ',');
    wide += "\n";
    EXPECT_FALSE(SplitSourceText("a,b\n" + wide, InputFormat::Csv, "", t).ok());
    t.ClearCellTable();
    ASSERT_TRUE(SplitSourceText("x\n", InputFormat::Csv, "", t).ok());
    EXPECT_EQ(t.RowCount, 1);
    EXPECT_EQ(t.ColumnCount, 1);
    // The failed input had "b" here.
    EXPECT_EQ(t.Cell(0, 1), "");
}
