// The document writer: the worked example byte for byte, the attribute rules, the numeric test.
#include <gtest/gtest.h>

#include "support/TestUtil.h"
#include "core/page/HtmlWriter.h"
#include "core/intake/FieldSplitter.h"

using namespace korvane;
using korvane::test::J;

namespace {
// Everything up to and including the table's start tag, with LF line ends. The alignment lands on
// the surrounding div, not on the table, so a case that changes only the alignment keeps the same
// tableTag.
std::string Head(const std::string& tableTag, const char* align = "center") {
    return "<html>\n<head>\n<meta http-equiv=\"Content-Language\" content=\"ja\">\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">\n" +
           J("<title>ポルメナ</title>\n") + "</head>\n<body bgcolor=\"#F6F6F6\">\n<div align=\"" + align + "\">\n" +
           tableTag + "\n";
}
const std::string kTail = "\t</table>\n</div>\n</body>\n</html>\n";
// The start tag for unchanged defaults. The two border colours differ, so each has its own
// attribute. The leading tab belongs to the tag, but the line end does not: Head adds it.
const std::string kDefaultTag =
    "\t<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" bordercolorlight=\"#DDDDDD\" "
    "bordercolordark=\"#808080\" bgcolor=\"#FFFFFF\">";
}  // namespace

TEST(HtmlWriter, WorkedExample) {
    // Alignment follows the content of a cell, not its column: "Price" and "1,200" share column 1,
    // yet only the numeric text goes right.
    std::string expected = Head(kDefaultTag) +
                           "\t\t<tr>\n\t\t\t<td align=\"left\">Item</td>\n\t\t\t<td align=\"left\">Price</td>\n\t\t</tr>\n"
                           "\t\t<tr>\n\t\t\t<td align=\"left\">Apple</td>\n\t\t\t<td align=\"right\">1,200</td>\n\t\t</tr>\n" +
                           kTail;
    CellTable t;
    t.SetCell(0, 0, "Item");
    t.SetCell(0, 1, "Price");
    t.SetCell(1, 0, "Apple");
    t.SetCell(1, 1, "1,200");
    t.RowCount = 2;
    t.ColumnCount = 2;
    std::string doc = BuildHtmlDocument(t, TableFormat::Defaults(), LineEnds::Lf);
    EXPECT_EQ(doc, expected);

    // The CRLF form is derived from the LF one, so the two cannot drift apart. This works because
    // the expected text holds no CR of its own; one would end up doubled.
    std::string crlf;
    for (char c : expected) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(BuildHtmlDocument(t, TableFormat::Defaults(), LineEnds::CrLf), crlf);
}

// Each case changes the defaults in one respect and gives the whole start tag. The colours are
// compared as exact strings: light set to "#808080" equals the default dark and gives a single
// bordercolor, while a difference in case or a trailing space keeps both attributes. Sizes are
// copied as typed, so "007" stays "007".
TEST(HtmlWriter, TableStartTagRules) {
    struct {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*change)(TableFormat&);
        std::string tag;
        // The value expected on the div. NotChosen and a value outside the enum both fall back to
        // "center".
        const char* align;
    } cases[] = {
        {"equal colours", [](TableFormat& f) { f.LightBorderColor = "#808080"; },
         "\t<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" bordercolor=\"#808080\" bgcolor=\"#FFFFFF\">", "center"},
        {"case differs", [](TableFormat& f) { f.LightBorderColor = "#abcdef"; f.DarkBorderColor = "#ABCDEF"; },
         "\t<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" bordercolorlight=\"#abcdef\" bordercolordark=\"#ABCDEF\" bgcolor=\"#FFFFFF\">", "center"},
        {"trailing space differs", [](TableFormat& f) { f.DarkBorderColor = "#DDDDDD "; },
         "\t<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" bordercolorlight=\"#DDDDDD\" bordercolordark=\"#DDDDDD \" bgcolor=\"#FFFFFF\">", "center"},
        {"collapse", [](TableFormat& f) { f.CollapseBorders = true; },
         "\t<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" bordercolorlight=\"#DDDDDD\" bordercolordark=\"#808080\" style=\"border-collapse: collapse\" bgcolor=\"#FFFFFF\">", "center"},
        {"sizes as typed", [](TableFormat& f) { f.BorderSize = "007"; f.CellPadding = "05"; f.CellSpacing = "30"; },
         "\t<table border=\"007\" cellpadding=\"05\" cellspacing=\"30\" bordercolorlight=\"#DDDDDD\" bordercolordark=\"#808080\" bgcolor=\"#FFFFFF\">", "center"},
        {"right", [](TableFormat& f) { f.TableAlign = TableAlignment::Right; }, kDefaultTag, "right"},
        {"left", [](TableFormat& f) { f.TableAlign = TableAlignment::Left; }, kDefaultTag, "left"},
        {"nothing chosen", [](TableFormat& f) { f.TableAlign = TableAlignment::NotChosen; }, kDefaultTag, "center"},
        {"out of range", [](TableFormat& f) { f.TableAlign = static_cast<TableAlignment>(7); }, kDefaultTag, "center"},
    };
    CellTable empty;
    for (const auto& c : cases) {
        // Fresh defaults on each pass, so one case's change cannot leak into the next.
        TableFormat f = TableFormat::Defaults();
        c.change(f);
        // RowCount 0: the start tag is followed directly by the end of the table.
        EXPECT_EQ(BuildHtmlDocument(empty, f, LineEnds::Lf), Head(c.tag, c.align) + kTail) << c.name;
    }
}

// ColumnCount keeps its initial value here: each row still writes its tr pair, with no cell
// between.
TEST(HtmlWriter, RowsWithoutColumns) {
    CellTable t;
    t.RowCount = 2;
    EXPECT_EQ(BuildHtmlDocument(t, TableFormat::Defaults(), LineEnds::Lf),
              Head(kDefaultTag) + "\t\t<tr>\n\t\t</tr>\n\t\t<tr>\n\t\t</tr>\n" + kTail);
}

TEST(HtmlWriter, CellsAreCopiedUnescapedAndLineBreaksFollowTheEditor) {
    CellTable t;
    t.RowCount = 1;
    t.ColumnCount = 3;
    t.SetCell(0, 0, "<b>x</b>&amp;");
    // Three kinds of break: a lone LF, a lone CR and a CRLF pair. Each must come out as exactly
    // one CRLF, so the pair must not be counted twice.
    t.SetCell(0, 1, "a\nb\rc\r\nd");
    std::string doc = BuildHtmlDocument(t, TableFormat::Defaults(), LineEnds::CrLf);
    EXPECT_NE(doc.find("\t\t\t<td align=\"left\"><b>x</b>&amp;</td>\r\n"), std::string::npos);
    EXPECT_NE(doc.find("<td align=\"left\">a\r\nb\r\nc\r\nd</td>\r\n"), std::string::npos);
    // Cell (0, 2) was never set. It is still written, as an empty cell, and goes right because
    // empty text counts as numeric.
    EXPECT_NE(doc.find("\t\t\t<td align=\"right\"></td>\r\n"), std::string::npos);
}

// The test is on which characters occur, not on whether they form a number: digits, comma, point,
// plus and minus pass in any order, and so does empty text.
TEST(HtmlWriter, IsNumericText) {
    for (const char* s : {"", "-", "1,2,3", "+.", "1.2.3", "--", "+", ",", "-5", "1,234.5", "+3.0", "0123456789"})
        EXPECT_TRUE(IsNumericText(s)) << s;
    // One foreign character is enough to fail, a blank at either end included; full-width digits
    // do not count as digits.
    for (std::string s : {std::string(" 12"), std::string("12 "), std::string("12%"), std::string("$12"),
                          std::string("1e5"), std::string("\t1"), J("１２"), J("ｱ"), std::string("1/2")})
        EXPECT_FALSE(IsNumericText(s)) << s;
}

// A cell as text (--escape): only & < > " become references, every other byte (a Shift_JIS
// trail byte among them) stays; the text is added after what the output holds, also when it
// is longer than the part the writer makes room for at a time, with a markup byte either side
// of where a part ends.
TEST(HtmlWriter, AppendAsTextWritesTheMarkupBytesAsReferences) {
    // The plain model to compare with, one byte at a time. Text that already holds a reference is
    // escaped again: "&amp;" becomes "&amp;amp;".
    auto referenced = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else if (c == '"') out += "&quot;";
            else out += c;
        }
        return out;
    };
    // The two markup bytes sit on either side of offset 65536.
    std::string long1(70000, 'a');
    long1[65535] = '"';
    long1[65536] = '&';
    std::string long2;
    while (long2.size() < 140000) long2 += "<b>" + J("表") + "&amp;\"x\"</b>'";
    // In Shift_JIS the characters 表, ソ and 能 end in byte 5C, the backslash, which must stay as it
    // is. In the 81 string each markup byte follows a lead byte and must still become a reference.
    const std::string texts[] = {"", "a", "&", "<>\"&", "a&b<c>d\"e'", J("表ソ\\") + "<" + J("能"),
                                 std::string("\x81<\x81&\x81>\x81\"", 8), long1, long2};
    for (const std::string& text : texts) {
        // The starting text shows that the output is appended to, not overwritten.
        std::string out = "before";
        AppendAsText(out, text);
        EXPECT_EQ(out, "before" + referenced(text)) << text.substr(0, 40);
    }
    // A cell written as text, with its tags, is the same cell whatever its length and line ends:
    // short ones are put together before they go out, longer ones go out in parts.
    const std::string pattern = "<b>" + J("表") + "&amp;\"x\"</b>'";
    for (LineEnds ends : {LineEnds::Lf, LineEnds::CrLf}) {
        const std::string eol = ends == LineEnds::CrLf ? "\r\n" : "\n";
        for (std::size_t length = 0; length <= 140; ++length) {
            std::string text;
            while (text.size() < length) text += pattern;
            // The cut may fall anywhere, even inside "&amp;" or between the bytes of a character;
            // since bytes are treated singly, the expected text still holds.
            text.resize(length);
            std::string out;
            ByteSink sink(out);
            HtmlDocumentWriter writer(TableFormat::Defaults(), ends, sink);
            writer.BeginRow();
            // Left whatever the text: at length 0 the cell is still align="left", unlike the empty
            // cell of BuildHtmlDocument.
            writer.LeftCellAsText(text);
            writer.EndRow();
            // The output is read while sink and writer are still alive, so everything must have
            // reached it by the end of EndRow. Nothing precedes the row, because no document head
            // was asked for.
            EXPECT_EQ(out, "\t\t<tr>" + eol + "\t\t\t<td align=\"left\">" + referenced(text) + "</td>" + eol + "\t\t</tr>" + eol)
                << length;
        }
    }
}
