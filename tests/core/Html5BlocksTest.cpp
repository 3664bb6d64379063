// The HTML5 page's body rendered on worker threads against the same page written on one thread:
// the same bytes, the same columns found, and a page cut short never looking whole.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/Html5Writer.h"
#include "core/page/OrderedBlocks.h"

using namespace korvane;

namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr int kFails = 1 << 30;  // an item whose render runs out of memory

struct Written {
    std::string page;
    Html5Columns shown, seen;
    bool showedAll = true;
};

// Writes `rows` (all of them, or the first `cut` without the page's end, as a pass that failed).
Written Write(const Rows& rows, const Html5Options& options, Html5Workers workers, int cut = -1) {
    Written w;
    ByteSink sink(w.page);
    const TableFormat format = TableFormat::Defaults();
    Html5DocumentWriter writer(format, options, sink);
    writer.RenderBody(workers);
    writer.Head();
    for (int r = 0; r < static_cast<int>(rows.size()) && r != cut; ++r) {
        writer.BeginRow();
        for (const std::string& cell : rows[static_cast<std::size_t>(r)]) writer.Cell(cell);
        writer.EndRow();
    }
    if (cut < 0) {
        writer.Tail();
        w.shown = writer.Shown();
        w.seen = writer.Seen();
        w.showedAll = writer.ShowedAll();
    }
    return w;
}

// A table of every kind of cell the body marks differently: numbers, codes, dates (one with
// Excel's yen), markup, line breaks, blanks; blank rows, notes held and notes that turn out to
// be rows, and notes at the end (the foot).
Rows Mixed(int bodyRows, int width) {
    Rows rows = {{"令和6年 人口調査"}, {}, {"地域", "人口", "面積"}, {"", "（人）", "（km2）"}};
    static const char* const kCells[] = {"1,234", "東京都", "2024-04-01", "令和6年4月1日", "03-1234-5678", "a<b>&\"c\"",
                                         "\\1,200", "", "行1\r\n行2", "-", "12.5%", "△300", "x\ty", "100-0001"};
    for (int r = 0; r < bodyRows; ++r) {
        std::vector<std::string> row;
        if (r % 17 == 5) {
            rows.emplace_back();  // a blank row
            continue;
        }
        if (r % 23 == 7) {
            rows.push_back({"※ 注記 " + std::to_string(r)});  // a note, a row once rows follow it
            continue;
        }
        for (int c = 0; c < width; ++c) row.emplace_back(c == 0 ? "地域" + std::to_string(r) : kCells[(r * 7 + c * 3) % 14]);
        rows.push_back(std::move(row));
    }
    rows.emplace_back();
    rows.push_back({"※ 出典 総務省"});
    rows.push_back({"注 数値は概数"});
    rows.emplace_back();
    return rows;
}

TEST(Html5Blocks, ThreadedBodyIsTheOneThreadBody) {
    Html5Options layout;
    Html5Options none;
    none.layout = false;
    none.header = true;
    Html5Options rowHead;
    rowHead.rowHeader = true;
    rowHead.yenBackslash = true;
    rowHead.headerRows = 2;
    Html5Options raw;
    raw.raw = true;
    raw.fragment = true;
    raw.caption = "表題";
    Rows wider = Mixed(300, 5);
    wider[200].resize(9, "広い");  // a later row wider than the first ones: Seen() outside Shown()
    Rows huge = Mixed(120, 4);
    huge[60].resize(4, "1");
    huge[60][2] = std::string((1 << 20) + 3, 'z') + "<";  // past a block's cell, written as it is
    struct Case {
        const char* name;
        const Rows rows;
        const Html5Options& options;
    };
    const Case cases[] = {
        {"layout, notes and blanks", Mixed(400, 6), layout}, {"no layout, head row", Mixed(400, 6), none},
        {"row heads and yen", Mixed(400, 3), rowHead},       {"raw fragment", Mixed(250, 4), raw},
        {"a later row wider", wider, layout},                {"a huge cell", huge, layout},
        {"no body rows", Mixed(0, 3), layout},
    };
    const Html5Workers sizes[] = {{1, 1, 1 << 20, 0}, {3, 1, 1 << 20, 0}, {2, 7, 1 << 20, 0},
                                  {3, 4096, 61, 0},    {2, 13, 1 << 20, 333}, {-1, 4096, 256 << 10, 0}};
    for (const Case& c : cases) {
        const Written one = Write(c.rows, c.options, {.workers = 0});
        for (const Html5Workers& w : sizes) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(w.workers) + ", block " +
                         std::to_string(w.blockCells) + "/" + std::to_string(w.blockBytes));
            const Written many = Write(c.rows, c.options, w);
            ASSERT_EQ(many.page, one.page);
            EXPECT_EQ(many.shown, one.shown);
            EXPECT_EQ(many.seen, one.seen);
            EXPECT_EQ(many.showedAll, one.showedAll);
        }
    }
    // The wider row was seen: the page is to be written again showing it, and then it is whole.
    const Written first = Write(wider, layout, {.workers = 0});
    ASSERT_FALSE(first.showedAll);
    EXPECT_EQ(first.seen, (Html5Columns{0, 9}));
}

TEST(Html5Blocks, PageCutShortNeverLooksWhole) {
    // A pass that fails mid-block gets no end: what reached the sink is the start of the page
    // one thread writes, and holds no end of the table or the document.
    const Rows rows = Mixed(2000, 6);
    for (int cut : {5, 333, 1500}) {
        SCOPED_TRACE(cut);
        const Written one = Write(rows, {}, {.workers = 0}, cut);
        const Written many = Write(rows, {}, {3, 5, 1 << 20, 0}, cut);
        EXPECT_EQ(one.page.compare(0, many.page.size(), many.page), 0);
        EXPECT_EQ(many.page.find("</table>"), std::string::npos);
        EXPECT_EQ(many.page.find("</html>"), std::string::npos);
    }
}

TEST(OrderedBlocks, BlocksGoOutInOrderAndAFailedRenderStopsThem) {
    // Items of uneven cost, so that later blocks are often rendered before earlier ones.
    const auto render = [](const RecordedBlock& block, std::string& out) {
        block.Replay([&](std::string_view bytes) { out.append(bytes); },
                     [&](int tag, std::string_view text) {
                         if (tag == kFails) throw std::bad_alloc();
                         std::string s(text);
                         for (int k = 0; k < (tag % 5) * 200; ++k) s = std::string(s.rbegin(), s.rend());
                         out += "[" + s + "]";
                     });
    };
    std::string expected, page;
    {
        ByteSink sink(page);
        OrderedBlocks blocks(sink, render, {.workers = 3, .blockItems = 3, .blockBytes = 1 << 20});
        ASSERT_TRUE(blocks.Running());
        for (int i = 0; i < 5000; ++i) {
            const std::string text = std::to_string(i);
            blocks.Item(i, text);
            blocks.Bytes(i % 3 == 0 ? "\n" : ",");
            expected += "[" + text + "]" + (i % 3 == 0 ? "\n" : ",");
        }
        blocks.Drain();
        EXPECT_EQ(page, expected);
        // After a drain, recording goes on.
        blocks.Item(1, "x");
        blocks.Drain();
        EXPECT_EQ(page, expected + "[x]");
    }
    // A render that fails (memory) fails the caller, and no block after it goes out.
    std::string cut;
    ByteSink sink(cut);
    OrderedBlocks blocks(sink, render, {.workers = 2, .blockItems = 2, .blockBytes = 1 << 20});
    const auto run = [&] {
        for (int i = 0; i < 400; ++i) blocks.Item(i == 201 ? kFails : 0, "b");
        blocks.Drain();
    };
    EXPECT_THROW(run(), std::bad_alloc);
    EXPECT_LE(cut.size(), std::string("[b]").size() * 200);
    EXPECT_EQ(cut.find_first_not_of("[b]"), std::string::npos);
}

}  // namespace
