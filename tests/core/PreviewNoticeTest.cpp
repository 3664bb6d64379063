// The preview's notice for a page it cannot show whole: the notice, the first rows, the page's end.
#include <gtest/gtest.h>

#include "core/intake/CellTable.h"
#include "core/page/HtmlWriter.h"
#include "core/page/PreviewNotice.h"
#include "core/text/Cp932.h"

using namespace korvane;

namespace {

// Row r holds one cell with the text "row" and r counted from zero, so a page of 300 rows ends
// with row299 and its first 100 rows end with row99.
std::string PageOfRows(int rows) {
    CellTable t;
    for (int r = 0; r < rows; ++r) t.SetCell(r, 0, "row" + std::to_string(r));
    t.RowCount = rows;
    t.ColumnCount = 1;
    return BuildHtmlDocument(t, TableFormat::Defaults(), LineEnds::CrLf);
}

// The search resumes one byte after each hit, so overlapping occurrences count separately.
std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(PreviewNotice, KeepsTheFirstRowsAndThePagesEnd) {
    const std::string page = PageOfRows(300);
    const std::string notice = BuildPreviewNotice(page, PreviewNoticeReason::TooLarge, 100);
    EXPECT_EQ(Count(notice, "<tr>"), 100u);
    // The angle brackets tie the match to a whole cell: ">row10<", which is kept, cannot pass for
    // ">row100<", the first row left out.
    EXPECT_NE(notice.find(">row99<"), std::string::npos);
    EXPECT_EQ(notice.find(">row100<"), std::string::npos);
    // The head as written, the notice right after the body tag, the page's own end.
    const std::size_t body = page.find("<body");
    EXPECT_EQ(notice.substr(0, body), page.substr(0, body));
    const std::size_t tableEnd = page.rfind("\t</table>");
    // As many bytes are taken from the notice's end as the page has from its last table end
    // onwards, so whatever follows the table must arrive unchanged.
    EXPECT_EQ(notice.substr(notice.size() - (page.size() - tableEnd)), page.substr(tableEnd));
    EXPECT_NE(notice.find(Sjis("このページは大きすぎるため（0.0 MB）")), std::string::npos);
    EXPECT_NE(notice.find(Sjis("HTMLコードの表示と保存には全ての行が含まれます。")), std::string::npos);
}

TEST(PreviewNotice, OddPages) {
    struct Case {
        const char* name;
        std::string page;
        std::size_t rows;
    };
    // The last number is how many closed rows the notice must hold. The limit of 100 is above each
    // of them, so no row may be dropped.
    const Case cases[] = {
        {"fewer rows than kept", PageOfRows(3), 3},
        {"no table end", "<html>\r\n<body>\r\n<tr>\r\n</tr>\r\n", 1},
        {"no body", "just text", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        const std::string notice = BuildPreviewNotice(c.page, PreviewNoticeReason::Crashed, 100);
        EXPECT_NE(notice.find(Sjis("プレビューの表示処理が途中で終了したため")), std::string::npos) << c.name;
        EXPECT_EQ(Count(notice, "</tr>"), c.rows) << c.name;
        // Three of the four pages have no closing html tag of their own, so the notice has to
        // supply one.
        EXPECT_NE(notice.find("</html>"), std::string::npos) << c.name;
    }
}
