// The table's layout on the HTML5 page: titles, a head with spans and units, notes, empty edges,
// row heads, and the rule that finds the head.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page/Html5Writer.h"
#include "core/page/TableLayout.h"

using namespace korvane;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The fragment's table, without the box around it.
std::string Table(const Rows& rows, Html5Options options) {
    // `options` is taken by value, so turning the fragment on here leaves the caller's copy as it
    // was.
    options.fragment = true;
    std::string page;
    ByteSink sink(page);
    Html5DocumentWriter writer(TableFormat::Defaults(), options, sink);
    // The calls keep one order: Head, then BeginRow, the cells and EndRow for each row, then Tail.
    // The page is read only after Tail, since a trailing note can be told from a body row only
    // when no further row follows it.
    writer.Head();
    for (const auto& row : rows) {
        writer.BeginRow();
        for (const std::string& cell : row) writer.Cell(cell);
        writer.EndRow();
    }
    writer.Tail();
    return page;
}

// By row: two titles (the second has its text in the last column), two head rows, a units row, one
// row of data, then two notes with blank rows around them. The cases below expect none of the
// blank rows in the page.
const Rows kMunicipal = {
    {"2024年度 市町村別人口", "", "", ""},
    {"", "", "", "（単位：人）"},
    {"市町村名", "人口", "", "世帯数"},
    {"", "総数", "うち65歳以上", ""},
    {"", "（人）", "（人）", "（世帯）"},
    {"北浜市", "182,340", "51,208", "84,112"},
    {"", "", "", ""},
    {"※ 住民基本台帳による。", "", "", ""},
    {"", "", "", ""},
    {"資料：県統計課", "", "", ""},
    {"", "", "", ""},
};

TEST(TableLayout, PagesOfTablesAsOfficesLayThemOut) {
    // 人口 has an empty cell to its right and two names below, so it spans two columns; 市町村名 and 世帯数
    // have an empty cell below, so they span two rows. The spans stop at 2 because the units row
    // gives no row of its own: each unit goes into the lowest head cell of its column, and 市町村名,
    // with an empty unit, gets none. The aria-label of a lower cell joins the name above it, its
    // own name and its unit.
    const std::string municipalHead =
        "<thead>\n"
        "<tr><th rowspan=\"2\" scope=\"col\">市町村名</th><th class=\"kv-num\" colspan=\"2\" scope=\"colgroup\">人口</th>"
        "<th class=\"kv-num\" rowspan=\"2\" scope=\"col\">世帯数<span class=\"kv-unit\">（世帯）</span></th></tr>\n"
        "<tr><th class=\"kv-num\" scope=\"col\" aria-label=\"人口 総数（人）\">総数<span class=\"kv-unit\">（人）</span></th>"
        "<th class=\"kv-num\" scope=\"col\" aria-label=\"人口 うち65歳以上（人）\">うち65歳以上<span class=\"kv-unit\">（人）</span></th></tr>\n"
        "</thead>\n";
    const std::string row = "<tr><td>北浜市</td><td class=\"kv-num\">182,340</td><td class=\"kv-num\">51,208</td>"
                            "<td class=\"kv-num\">84,112</td></tr>\n";
    // A note in the foot is one cell across the table's four columns, where the same row in the
    // body would be four cells.
    const std::string notes = "<tfoot>\n<tr><td colspan=\"4\">※ 住民基本台帳による。</td></tr>\n"
                              "<tr><td colspan=\"4\">資料：県統計課</td></tr>\n</tfoot>\n";
    // The string stops inside the aria-label, so that each case can finish it with the name it
    // expects: the caption if one is given, else the titles joined by a blank, else the page title
    // "T".
    const std::string box = "<div class=\"kv-scroll\" role=\"region\" tabindex=\"0\" aria-label=\"";
    struct Case {
        const char* name;
        Rows rows;
        // A plain function pointer is enough here because the cases' lambdas capture nothing.
        void (*set)(Html5Options&);
        std::string table;
    };
    const Case cases[] = {
        {"titles to the caption, head spans and units, notes to the foot, blank rows at the end dropped", kMunicipal,
         [](Html5Options& o) { o.header = true; },
         box + "2024年度 市町村別人口 （単位：人）\">\n<table class=\"kv-table\">\n<caption><span class=\"kv-title\">2024年度 "
               "市町村別人口</span><span class=\"kv-title\">（単位：人）</span></caption>\n" +
             municipalHead + "<tbody>\n" + row + "</tbody>\n" + notes + "</table>\n</div>\n"},
        {"a caption given: the titles are lines above the table", kMunicipal,
         [](Html5Options& o) {
             o.header = true;
             o.caption = "人口";
         },
         "<p class=\"kv-title\">2024年度 市町村別人口</p>\n<p class=\"kv-title\">（単位：人）</p>\n" + box +
             "人口\">\n<table class=\"kv-table\">\n<caption>人口</caption>\n" + municipalHead + "<tbody>\n" + row +
             "</tbody>\n" + notes + "</table>\n</div>\n"},
        {"no header: titles and notes still, every other row the body's",
         {{"表1", ""}, {"a", "b"}, {"1", "2"}, {"注 x", ""}}, [](Html5Options&) {},
         box + "表1\">\n<table class=\"kv-table\">\n<caption><span class=\"kv-title\">表1</span></caption>\n<tbody>\n"
               "<tr><td>a</td><td>b</td></tr>\n<tr><td class=\"kv-num\">1</td><td class=\"kv-num\">2</td></tr>\n"
               "</tbody>\n<tfoot>\n<tr><td colspan=\"2\">注 x</td></tr>\n</tfoot>\n</table>\n</div>\n"},
        {"a note with a row after it is a row; empty edges dropped, an inner empty row kept",
         {{"", "", "", ""}, {"", "名", "数", ""}, {"", "a", "1", ""}, {"", "注 仮", "", ""}, {"", "", "", ""}, {"", "b", "2", ""},
          {"", "", "", ""}},
         [](Html5Options& o) { o.header = true; },
         box + "T\">\n<table class=\"kv-table\">\n<thead>\n<tr><th scope=\"col\">名</th><th class=\"kv-num\" scope=\"col\">数</th></tr>\n"
               "</thead>\n<tbody>\n<tr><td>a</td><td class=\"kv-num\">1</td></tr>\n<tr><td>注 仮</td><td></td></tr>\n"
               "<tr><td></td><td></td></tr>\n<tr><td>b</td><td class=\"kv-num\">2</td></tr>\n</tbody>\n</table>\n</div>\n"},
        {"a blank row inside the head stays a row of blanks, spanned by nothing",
         {{"名", "数"}, {"", ""}, {"", "小計"}, {"a", "1"}}, [](Html5Options& o) { o.header = true; },
         box + "T\">\n<table class=\"kv-table\">\n<thead>\n<tr><th scope=\"col\">名</th><th class=\"kv-num\" scope=\"col\">数</th></tr>\n"
               "<tr><td></td><td></td></tr>\n<tr><td></td><th class=\"kv-num\" scope=\"col\" aria-label=\"数 小計\">小計</th></tr>\n</thead>\n<tbody>\n"
               "<tr><td>a</td><td class=\"kv-num\">1</td></tr>\n</tbody>\n</table>\n</div>\n"},
        {"head rows given, row heads",
         {{"区分", "2023"}, {"人", "（人）"}, {"a", "1"}},
         [](Html5Options& o) {
             // The count alone asks for a head; `header` stays unset. It also settles where the
             // head ends: the row 人,（人） looks like units but lies beyond row 1, so it is written
             // in the body. With that text in the column the head 2023 gets no kv-num, while the
             // cell 1 below still does: a body cell is classed by its own text.
             o.headerRows = 1;
             // Row heads turn the first cell of each body row into a th of scope "row", and the
             // head's first cell gets the kv-corner class.
             o.rowHeader = true;
         },
         box + "T\">\n<table class=\"kv-table\">\n<thead>\n<tr><th class=\"kv-corner\" scope=\"col\">区分</th>"
               "<th scope=\"col\">2023</th></tr>\n"
               "</thead>\n<tbody>\n<tr><th scope=\"row\">人</th><td>（人）</td></tr>\n"
               "<tr><th scope=\"row\">a</th><td class=\"kv-num\">1</td></tr>\n</tbody>\n</table>\n</div>\n"},
    };
    for (const Case& c : cases) {
        Html5Options options;
        // The title is set before the case's own settings, and shows up only as the label of a
        // table with neither caption nor titles.
        options.title = "T";
        c.set(options);
        EXPECT_EQ(Table(c.rows, options), c.table) << c.name;
    }
}

TEST(TableLayout, NotesAreHeldOnlyABoundedNumberAtATime) {
    Rows rows = {{"名", "数"}, {"a", "1"}};
    // The notes are numbered from 0 to kHeldNotes + 2, three more than may be held, so the split
    // must fall between ※(kHeldNotes - 1) and ※(kHeldNotes).
    for (int i = 0; i < kHeldNotes + 3; ++i) rows.push_back({"※" + std::to_string(i), ""});
    Html5Options options;
    options.header = true;
    const std::string page = Table(rows, options);
    // The first kHeldNotes went out as body rows once the bound was met; the rest are the foot.
    EXPECT_NE(page.find("<tr><td>※0</td><td></td></tr>"), std::string::npos);
    // The last note written as a body row is followed directly by the end of the body and the
    // start of the foot, which fixes the split exactly. In the body a note keeps its two cells; in
    // the foot it is one cell with colspan 2.
    EXPECT_NE(page.find("<tr><td>※" + std::to_string(kHeldNotes - 1) + "</td><td></td></tr>\n</tbody>\n<tfoot>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td colspan=\"2\">※" + std::to_string(kHeldNotes + 2) + "</td></tr>\n</tfoot>"),
              std::string::npos);
}

TEST(TableLayout, ALaterRowFillingADroppedColumnAsksForTheColumns) {
    // The first rows leave the last column empty: it is dropped, until a later row fills it; the
    // writer then says the page must be written again with the columns seen.
    Rows rows = {{"名", "数", ""}};
    // More than kLeadRows rows come before the one that fills the third column, so the choice of
    // columns has been made and written by then. With fewer, the filled cell could still be among
    // the rows the choice is made from.
    for (int i = 0; i < kLeadRows + 2; ++i) rows.push_back({"a", "1", ""});
    rows.push_back({"b", "2", "遅い"});
    Html5Options options;
    options.fragment = true;
    options.header = true;
    std::string page;
    ByteSink sink(page);
    Html5DocumentWriter writer(TableFormat::Defaults(), options, sink);
    const auto write = [&] {
        writer.Head();
        for (const auto& row : rows) {
            writer.BeginRow();
            for (const std::string& cell : row) writer.Cell(cell);
            writer.EndRow();
        }
        writer.Tail();
    };
    write();
    // Asked after Tail, when every row has been through the writer.
    EXPECT_FALSE(writer.ShowedAll());
    // Seen covers all three columns, the dropped one included, which is what the second pass
    // needs.
    EXPECT_EQ(writer.Seen(), (Html5Columns{0, 3}));
    std::string again;
    ByteSink sink2(again);
    // The second pass takes a new writer and a new string, because the first page already has its
    // head and rows without the third column.
    Html5DocumentWriter second(TableFormat::Defaults(), options, sink2);
    // The columns are given before Head, so the lead rows no longer decide which ones are dropped.
    second.ShowColumns(writer.Seen());
    second.Head();
    for (const auto& row : rows) {
        second.BeginRow();
        for (const std::string& cell : row) second.Cell(cell);
        second.EndRow();
    }
    second.Tail();
    EXPECT_TRUE(second.ShowedAll());
    EXPECT_NE(again.find("<td>遅い</td>"), std::string::npos);
}

TEST(TableLayout, RowsTooLongToHoldAreWrittenAsTheyCome) {
    // A first row of more cells than the rows held may take is the head, written as it comes;
    // a blank row of as many opens nothing and is dropped; the page asks for the columns seen.
    const int wide = static_cast<int>(kLeadBytes / sizeof(std::string)) + 100;
    // `wide` is chosen so that the string objects of one row alone exceed kLeadBytes, even when
    // the cells are empty. The rows are a blank one, the head and one of numbers.
    Rows rows = {std::vector<std::string>(static_cast<std::size_t>(wide)), std::vector<std::string>(static_cast<std::size_t>(wide), "x"),
                 std::vector<std::string>(static_cast<std::size_t>(wide), "1")};
    Html5Options options;
    options.fragment = true;
    options.header = true;
    std::string page;
    ByteSink sink(page);
    Html5DocumentWriter writer(TableFormat::Defaults(), options, sink);
    // Columns given in advance make this a page that shows everything at the first pass, as
    // ShowedAll confirms below.
    writer.ShowColumns({0, wide});
    writer.Head();
    for (const auto& row : rows) {
        writer.BeginRow();
        for (const std::string& cell : row) writer.Cell(cell);
        writer.EndRow();
    }
    writer.Tail();
    EXPECT_TRUE(writer.ShowedAll());
    EXPECT_EQ(page.find("<tr><td></td>"), std::string::npos);  // the blank row
    std::string head = "<thead>\n<tr>";
    // These head cells carry no kv-num although the column holds numbers: the head is written
    // before the row of 1s is seen. The body cells still get the class from their own text.
    for (int c = 0; c < wide; ++c) head += "<th scope=\"col\">x</th>";
    EXPECT_NE(page.find(head + "</tr>\n</thead>\n<tbody>\n<tr><td class=\"kv-num\">1</td>"), std::string::npos);
}

// In "symbols read as numbers" the second column ends x, －, 3, so the row a,x is already data and
// the head is the two rows above it. In the remark case the last column has 休館 and "-"; were it
// taken for numbers, the row with 休館 would count as head and give 2 instead of 1.
TEST(TableLayout, TheHeadIsTheRowsAboveTheFirstRowOfNumbers) {
    const struct {
        const char* name;
        Rows rows;
        int headerRows;
        bool units;
    } cases[] = {
        {"one row", {{"名", "数"}, {"a", "1"}, {"b", "2"}}, 1, false},
        {"two rows and units", {{"名", "人口", ""}, {"", "男", "女"}, {"", "（人）", "（人）"}, {"a", "1", "2"}}, 3, true},
        {"symbols read as numbers", {{"名", "数"}, {"計", "小計"}, {"a", "x"}, {"b", "－"}, {"c", "3"}}, 2, false},
        {"a head of years is one row", {{"区分", "2022", "2023"}, {"a", "1", "2"}}, 1, false},
        {"a blank row above the data is the body's", {{"名", "数"}, {"", ""}, {"a", "1"}}, 1, false},
        {"all text: one row", {{"名", "所"}, {"a", "b"}}, 1, false},
        {"a remark of - last is no number column", {{"名", "数", "備考"}, {"a", "1", "休館"}, {"b", "2", "-"}}, 1, false},
    };
    for (const auto& c : cases) {
        // The width comes from the first row, so the rows of a case all have the same number of
        // cells.
        const LeadLayout layout = FindLeadLayout(c.rows, 0, static_cast<int>(c.rows[0].size()), -1, true);
        // The units row is counted in headerRows: two rows of names and one of units give 3.
        EXPECT_EQ(layout.headerRows, c.headerRows) << c.name;
        EXPECT_EQ(layout.unitsRow, c.units) << c.name;
    }
}

}  // namespace

#include "support/ConverterRun.h"

namespace {

// The corpus of tests/data/jtables (see tables.py there): each table's three exports, as a
// spreadsheet writes them, give one page, with the caption and the foot the table has.
TEST(TableLayout, EachExportOfAnOfficeTableGivesOnePage) {
    // `holds` is a piece of the page typical of the table: a foot, a spanning head, a plain head,
    // a caption, or, for "bad", a note that stays a body row of four cells.
    const struct {
        const char* name;
        const char* holds;
    } tables[] = {
        {"municipal", "<tr><td colspan=\"5\">資料：県統計課「市町村別人口調査」</td></tr>\n</tfoot>"},
        {"survey", "<th class=\"kv-num\" colspan=\"3\" scope=\"colgroup\">従業者数</th>"},
        {"opendata", "<tr><th scope=\"col\">施設番号</th>"},
        {"ministry", "<caption><span class=\"kv-title\">令和5年度　補助金交付実績</span></caption>"},
        {"bad", "<tr><td>※ 下半期は集計中</td><td></td><td></td><td></td></tr>"},
    };
    const std::string data = std::string(KORVANE_TEST_DATA) + "/jtables/";
    for (const auto& t : tables) {
        std::string pages[3];
        // The suffix picks the file and the second string is its --format: the UTF-16 export is
        // separated by tabs, the other two by commas. The charset is left to detection for all
        // three.
        const char* exports[3][2] = {{".sjis.csv", "quoted"}, {".utf8.csv", "quoted"}, {".utf16.txt", "quoted-tab"}};
        for (int e = 0; e < 3; ++e) {
            // The title is the table's name without the suffix, so it cannot make the three pages
            // differ.
            const korvane::test::ConverterRun r = korvane::test::RunConverter(
                {"--page", "html5", "--charset", "detect", "--format", exports[e][1], "--header", "--title", t.name,
                 data + t.name + exports[e][0]});
            EXPECT_EQ(r.status, 0) << t.name << exports[e][0] << r.err;
            pages[e] = r.out;
        }
        EXPECT_EQ(pages[0], pages[1]) << t.name;
        EXPECT_EQ(pages[0], pages[2]) << t.name;
        // Looking in the first page is enough, as the two comparisons above hold the others equal
        // to it.
        EXPECT_NE(pages[0].find(t.holds), std::string::npos) << t.name << "\n" << pages[0];
    }
}

}  // namespace
