// The HTML5 page's writer: the document as bytes, its style sheet from the look values, and cell text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/Html5Writer.h"

using namespace korvane;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs one table through the writer in the order it expects: Head once, then BeginRow, a Cell for
// each value and EndRow for each row, then Tail. The bytes gather in a local string behind the
// sink, so the tests compare a finished page, never a part of one. No rows at all is a legal
// input: Head and Tail still run and give an empty table.
std::string Page(const Rows& rows, const Html5Options& options, const TableFormat& format = TableFormat::Defaults()) {
    std::string page;
    ByteSink sink(page);
    Html5DocumentWriter writer(format, options, sink);
    writer.Head();
    for (const auto& row : rows) {
        writer.BeginRow();
        for (const std::string& cell : row) writer.Cell(cell);
        writer.EndRow();
    }
    // With the layout on, rows may still be held back here, so a table shorter than the held count
    // is complete only after Tail. Reading the string before this call would miss those rows.
    writer.Tail();
    return page;
}

// A title of no text (none, blanks or control characters only) is the fixed one, in the head
// and as the table's name; a title with text keeps its blanks.
TEST(Html5Writer, TitleOfNoTextIsTheFixedOne) {
    // The ideographic space (E3 80 80, U+3000) counts as text and is shown as given, unlike the
    // ASCII blank, tab, control character and line ends above it, which together still make a
    // title of no text.
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {{"", "表"}, {" ", "表"}, {" \t\x01\r\n", "表"}, {" a ", " a "}, {"\xe3\x80\x80", "\xe3\x80\x80"}};
    for (const auto& c : cases) {
        // Layout is left at its default, because the aria-label checked below comes with it: the
        // tables written with layout off carry no such attribute.
        Html5Options options;
        options.title = c.given;
        const std::string page = Page({{"a", "1"}, {"b", "2"}}, options);
        EXPECT_NE(page.find("<title>" + std::string(c.shown) + "</title>"), std::string::npos) << c.given;
        EXPECT_NE(page.find("aria-label=\"" + std::string(c.shown) + "\""), std::string::npos) << c.given;
    }
}

// Compares the whole document byte for byte, so a change in element order, line ends or attribute
// order shows here first.
TEST(Html5Writer, DocumentWithHeadCaptionAndNumbers) {
    Html5Options options;
    // Without the layout there is no wrapper round the table and no column typing. That is why the
    // head cell 金額 has no number class although both cells below it do.
    options.layout = false;
    // Title and caption hold characters that mean something in HTML, so that the escaping is seen
    // outside the cells too: < becomes &lt; and & becomes &amp;.
    options.title = "売上 <2024>";
    options.caption = "支店別 & 月別";
    options.header = true;
    // The last row starts with an empty cell, which must still give its own td, or △500 would
    // slide into the first column. The full-width yen sign and the △ in front of digits both leave
    // the cell a number.
    const std::string page = Page({{"支店", "金額"}, {"札幌", "￥1,200"}, {"", "△500"}}, options);
    // The style sheet is taken from Html5StyleSheet itself, so this test settles where it stands
    // in the page and not what it says; its rules are checked in StyleSheetFromTheNineLookValues.
    const std::string expected = "<!DOCTYPE html>\n"
                                 "<html lang=\"ja\">\n"
                                 "<head>\n"
                                 "<meta charset=\"utf-8\">\n"
                                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                 "<title>売上 &lt;2024&gt;</title>\n"
                                 "<style>\n" +
                                 Html5StyleSheet(TableFormat::Defaults(), {.page = true}) +
                                 "</style>\n"
                                 "</head>\n"
                                 "<body>\n"
                                 "<main>\n"
                                 "<table class=\"kv-table\">\n"
                                 "<caption>支店別 &amp; 月別</caption>\n"
                                 "<thead>\n"
                                 "<tr><th scope=\"col\">支店</th><th scope=\"col\">金額</th></tr>\n"
                                 "</thead>\n"
                                 "<tbody>\n"
                                 "<tr><td>札幌</td><td class=\"kv-num\">￥1,200</td></tr>\n"
                                 "<tr><td></td><td class=\"kv-num\">△500</td></tr>\n"
                                 "</tbody>\n"
                                 "</table>\n"
                                 "</main>\n"
                                 "</body>\n"
                                 "</html>\n";
    EXPECT_EQ(page, expected);
}

TEST(Html5Writer, FragmentIsTheTableAlone) {
    Html5Options options;
    options.layout = false;
    options.fragment = true;
    // The language has nowhere to go in a fragment, which has no html element. It takes effect at
    // the end of this test, once fragment is turned off.
    options.lang = "en";
    EXPECT_EQ(Page({{"1", "a"}}, options), "<table class=\"kv-table\">\n<tbody>\n"
                                           "<tr><td class=\"kv-num\">1</td><td>a</td></tr>\n</tbody>\n</table>\n");
    // A head alone has no body; an empty table has neither.
    options.header = true;
    // With header on, the single row is used up by the head, so no tbody is opened.
    EXPECT_EQ(Page({{"a"}}, options), "<table class=\"kv-table\">\n<thead>\n<tr><th scope=\"col\">a</th></tr>\n"
                                      "</thead>\n</table>\n");
    EXPECT_EQ(Page({}, options), "<table class=\"kv-table\">\n</table>\n");
    options.fragment = false;
    EXPECT_NE(Page({}, options).find("<html lang=\"en\">\n"), std::string::npos);
}

// Each case starts from the defaults, changes some look values and lists pieces the sheet must
// then contain. The pieces carry neighbouring selectors or punctuation on purpose: "td {
// border-width: 1px;" can't be satisfied by the border of the table itself.
TEST(Html5Writer, StyleSheetFromTheNineLookValues) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert.
        void (*change)(TableFormat&);
        std::vector<std::string_view> holds;
    } cases[] = {
        {"defaults", [](TableFormat&) {},
         {"body { background-color: #F6F6F6; }",
          "table.kv-table { margin-left: auto; margin-right: auto; background-color: #FFFFFF; border-width: 1px; "
          "border-style: solid; border-color: #DDDDDD #808080 #808080 #DDDDDD; border-spacing: 1px; "
          "border-collapse: separate; }",
          "> td { border-width: 1px; border-style: solid; border-color: #DDDDDD #808080 #808080 #DDDDDD; "
          "padding: 1px; text-align: left; word-break: keep-all; }",
          "table.kv-table > * > tr > .kv-num { text-align: right; font-variant-numeric: tabular-nums; }",
          "table.kv-table > * > tr > .kv-code, table.kv-table time { white-space: nowrap; }",
          "table.kv-table > thead { position: sticky; top: 0; z-index: 1; }",
          "table.kv-table > thead > tr > th, table.kv-table > tbody > tr > th { background-color: #FFFFFF; }",
          ".kv-scroll { overflow: auto; max-height: 100vh; max-width: 100%; }",
          // Dark: the same hues, lightness inverted (#F6F6F6 -> #090909, #808080 -> #7F7F7F).
          "@media screen and (prefers-color-scheme: dark) {\n  body { background-color: #090909; color: #FFFFFF; }",
          "border-color: #222222 #7F7F7F #7F7F7F #222222;",
          "@media print {\n  .kv-scroll { overflow: visible; max-height: none; }\n"
          "  table.kv-table > thead, table.kv-table > tbody > tr > th, table.kv-table > thead > tr > .kv-corner { "
          "position: static; }\n"
          "  table.kv-table > * > tr { break-inside: avoid; }\n}\n"}},
        {"colours", [](TableFormat& f) {
             // Four different colours, so that a swapped pair shows. The light one goes to the top
             // and left edges and the dark one to the right and bottom, following the CSS order
             // top, right, bottom, left. The table colour is also expected behind the head cells.
             f.PageBgColor = "#000001";
             f.TableBgColor = "#000002";
             f.LightBorderColor = "#abcdef";
             // Worked through for the dark variant: the largest and smallest channels of #123456
             // are 86 and 18, so each channel moves by 255 - (86 + 18) = 151, or hex 97. 12, 34
             // and 56 become A9, CB and ED. For #abcdef the move is 255 - (239 + 171) = -155,
             // which gives #103254.
             f.DarkBorderColor = "#123456";
         },
         {"body { background-color: #000001; }", "background-color: #000002; border-width",
          "border-color: #abcdef #123456 #123456 #abcdef;", "> th { background-color: #000002; }",
          // In the dark each keeps its hue, each channel moved by 1 - 2 x its lightness.
          "border-color: #103254 #A9CBED #A9CBED #103254;"}},
        {"sizes as written", [](TableFormat& f) {
             // The size is read as a number and written anew, so "07" becomes 7px. The cells keep
             // a 1px border however thick the table's is; just a table border of 0 takes theirs
             // away, as the next case shows.
             f.BorderSize = "07";
             f.CellPadding = "30";
             f.CellSpacing = "0";
         },
         {"border-width: 7px;", "border-spacing: 0px;", "td { border-width: 1px;", "padding: 30px;"}},
        {"no border: no cell borders", [](TableFormat& f) { f.BorderSize = "0"; },
         {"border-width: 0px;", "td { border-width: 0px;"}},
        {"collapse", [](TableFormat& f) { f.CollapseBorders = true; }, {"border-collapse: collapse; }"}},
        {"right", [](TableFormat& f) { f.TableAlign = TableAlignment::Right; }, {"{ margin-left: auto; margin-right: 0;"}},
        {"left", [](TableFormat& f) { f.TableAlign = TableAlignment::Left; }, {"{ margin-left: 0; margin-right: auto;"}},
        {"not chosen is centred", [](TableFormat& f) { f.TableAlign = TableAlignment::NotChosen; },
         {"{ margin-left: auto; margin-right: auto;"}},
        // Values no dialog writes cannot reach the style block: the defaults stand in.
        {"foreign values", [](TableFormat& f) {
             // Copied as it stands, this value would end the style element and open a script, so a
             // colour has to be checked before it goes into the sheet.
             f.PageBgColor = "red;}</style><script>";
             // Right length and a leading #, but G is no hex digit: the form alone doesn't make a
             // colour.
             f.LightBorderColor = "#GGGGGG";
             // One above the 30 that the padding case accepts; it falls back to 1 and is not cut
             // down to 30.
             f.BorderSize = "31";
             // Digits with a unit after them are refused too. The expected "padding: 1px;" is the
             // default, not this text passed through.
             f.CellPadding = "1px";
             f.CellSpacing = "";
         },
         {"body { background-color: #F6F6F6; }", "border-color: #DDDDDD #808080", "border-width: 1px;",
          "padding: 1px;", "border-spacing: 1px;"}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so changes don't carry over to the next one.
        TableFormat format = TableFormat::Defaults();
        c.change(format);
        const std::string css = Html5StyleSheet(format, {.page = true});
        for (std::string_view piece : c.holds) EXPECT_NE(css.find(piece), std::string::npos) << c.name << ": " << piece << "\n" << css;
        // The sheet is placed in the style element without escaping, so a < from any value could
        // end that element early. The > is not tested, since the selectors use it as the child
        // combinator.
        EXPECT_EQ(css.find('<'), std::string::npos) << c.name;
    }
    // A site's own page keeps its body; without the dark variant there is no dark rule.
    const std::string site = Html5StyleSheet(TableFormat::Defaults(), {.page = false, .dark = false});
    // The space and brace matter: "tbody" also occurs in the table's selectors, but there it is
    // not followed directly by a brace.
    EXPECT_EQ(site.find("body {"), std::string::npos);
    EXPECT_EQ(site.find("prefers-color-scheme"), std::string::npos);
    EXPECT_NE(site.find("@media print"), std::string::npos);
}

// Both modes turn line ends into br and replace what can't stand in the page; they differ in the
// four marks & < > ", which become entities in text mode, while an apostrophe stays. A well-formed
// but disallowed character gives one U+FFFD, however many bytes it has (U+0085 has two), whereas
// malformed input gives one per byte: the surrogate form ED A0 80 gives three, and with E0 80 AF
// and C1 BF the case comes to eight.
TEST(Html5Writer, CellTextAsTextOrMarkup) {
    const struct {
        const char* name;
        std::string_view text;
        // Expected when the last argument is false. An entity already in the text is escaped
        // again, so &amp; comes out as &amp;amp; and is displayed as it was typed.
        std::string_view asText;
        // Expected when the last argument is true: tags and entities pass, but controls and broken
        // bytes are still replaced.
        std::string_view raw;
    } cases[] = {
        {"plain", "札幌 abc", "札幌 abc", "札幌 abc"},
        {"markup", "<b>a&amp;\"</b>'", "&lt;b&gt;a&amp;amp;&quot;&lt;/b&gt;'", "<b>a&amp;\"</b>'"},
        {"each mark alone", "1 & 2 < 3 > 0 \"q\" x", "1 &amp; 2 &lt; 3 &gt; 0 &quot;q&quot; x", "1 & 2 < 3 > 0 \"q\" x"},
        {"line breaks", "a\nb\r\nc\rd\n", "a<br>b<br>c<br>d<br>", "a<br>b<br>c<br>d<br>"},
        {"blank line inside", "a\n\nb", "a<br><br>b", "a<br><br>b"},
        {"tab and form feed stay", "a\tb\fc", "a\tb\fc", "a\tb\fc"},
        {"controls", "a\x01" "b\x1F\x7F", "a\uFFFDb\uFFFD\uFFFD", "a\uFFFDb\uFFFD\uFFFD"},
        {"C1 controls", "\u0085\u009F", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},
        {"noncharacters", "\uFDD0\uFFFE\uFFFF\U0001FFFF", "\uFFFD\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid UTF-8", "a\xFF\xE3\x81", "a\uFFFD\uFFFD\uFFFD", "a\uFFFD\uFFFD\uFFFD"},
        {"kana, then one broken off", "あい\xE3\x81" "a", "あい\uFFFD\uFFFDa", "あい\uFFFD\uFFFDa"},
        {"lone continuation bytes", "\x81\xBF\x80", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},
        {"lead bytes without all theirs", "\xC3札\xE3\x81ｱ\xEF", "\uFFFD札\uFFFD\uFFFDｱ\uFFFD", "\uFFFD札\uFFFD\uFFFDｱ\uFFFD"},
        {"cut short by the end of the text", "ab札\xE6\x9C", "ab札\uFFFD\uFFFD", "ab札\uFFFD\uFFFD"},
        {"cut short after one byte", "é札\xC3", "é札\uFFFD", "é札\uFFFD"},
        {"surrogate and overlong forms", "\xED\xA0\x80\xE0\x80\xAF\xC1\xBF", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
         "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"full-width forms and the last before the noncharacters", "１２３（）\uFDCF\uFFEF\uFFFD", "１２３（）\uFDCF\uFFEF\uFFFD",
         "１２３（）\uFDCF\uFFEF\uFFFD"},
        {"astral and emoji", "𠮷😀👨‍👩‍👧", "𠮷😀👨‍👩‍👧", "𠮷😀👨‍👩‍👧"},
        {"direction controls stay", "\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
         "\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069", "\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069"},
        {"replacement character itself", "\uFFFD", "\uFFFD", "\uFFFD"},
    };
    for (const auto& c : cases) {
        // The leading "x" shows that the function appends to what the string holds and doesn't
        // overwrite it.
        std::string asText = "x", raw;
        AppendHtml5Text(asText, c.text, false);
        AppendHtml5Text(raw, c.text, true);
        EXPECT_EQ(asText, "x" + std::string(c.asText)) << c.name;
        EXPECT_EQ(raw, c.raw) << c.name;
        // Plain text is passed over eight or sixteen bytes at a time: the same text at every
        // place around those steps, among ASCII and among characters of two and three bytes.
        for (std::string_view plain : {"a", "é", "札", "ｱ"}) {
            // Together with the tail there are always 18 plain characters, at least one of them
            // after the case. One-byte padding puts the case at byte offsets 0 to 17, which covers
            // every position in a sixteen-byte step; three-byte padding also reaches every
            // position, since 3 and 16 share no factor. The half-width ｱ starts with the byte EF,
            // as do the noncharacters U+FDD0 and U+FFFE, so that byte alone must not decide.
            for (std::size_t before = 0; before <= 17; ++before) {
                std::string pad, tail;
                for (std::size_t k = 0; k < before; ++k) pad += plain;
                for (std::size_t k = before; k < 18; ++k) tail += plain;
                // Needed before each call, as the function appends; otherwise the earlier result
                // would stand in front.
                asText.clear();
                raw.clear();
                // The expected value can be put together from its parts because the padding
                // consists of whole characters: none begins with a continuation byte, so the tail
                // can't complete a sequence the case leaves broken off.
                AppendHtml5Text(asText, pad + std::string(c.text) + tail, false);
                AppendHtml5Text(raw, pad + std::string(c.text) + tail, true);
                EXPECT_EQ(asText, pad + std::string(c.asText) + tail) << c.name << " after " << before << " " << plain;
                EXPECT_EQ(raw, pad + std::string(c.raw) + tail) << c.name << " after " << before << " " << plain;
                // And as the end of a text, and as its start: a short cell is looked at whole.
                asText.clear();
                // Now a broken-off character is ended by the end of the text and not by another
                // lead byte, so the missing bytes must be noticed from the length.
                AppendHtml5Text(asText, pad + std::string(c.text), false);
                EXPECT_EQ(asText, pad + std::string(c.asText)) << c.name << " at the end after " << before << " " << plain;
                asText.clear();
                AppendHtml5Text(asText, std::string(c.text) + pad, false);
                EXPECT_EQ(asText, std::string(c.asText) + pad) << c.name << " at the start before " << before << " " << plain;
            }
        }
    }
}


// The body of a fragment: from <tbody> (or <thead>) to the end of the table.
std::string TableRows(const std::string& page) { return page.substr(std::min(page.find("<thead>"), page.find("<tbody>"))); }

TEST(Html5Writer, NumberColumnsCodesAndDates) {
    Html5Options options;
    options.fragment = true;
    options.header = true;
    // Each column tries one rule. Codes are digits with a leading zero; 人口 and 増減 mix numbers with
    // symbols and a blank; the dates come in era, short era and slash form, where Reiwa 6 is 2018
    // + 6 = 2024. The last date, 30 February, doesn't exist and must stay plain text.
    const std::string page =
        Page({{"市町村", "コード", "人口", "増減", "基準日"},
              {"札幌市", "01100", "1,960,000", "△3,000", "令和6年4月1日"},
              {"函館市", "01202", "－", "x", "R6.4.1"},
              {"小樽市", "01203", "0", "", "2024/4/1"},
              {"計", "", "1,960,000p", "…", "2月30日"}},
             options);
    // The head cells of the number columns carry the number class, so the head can't be written
    // until body rows have been looked at. The words in the head don't keep a column from being
    // numeric, and an empty cell gets no class even there. The closing div belongs to the wrapper
    // that the layout puts round the table.
    EXPECT_EQ(TableRows(page),
              "<thead>\n<tr><th scope=\"col\">市町村</th><th scope=\"col\">コード</th>"
              "<th class=\"kv-num\" scope=\"col\">人口</th><th class=\"kv-num\" scope=\"col\">増減</th>"
              "<th scope=\"col\">基準日</th></tr>\n</thead>\n<tbody>\n"
              "<tr><td>札幌市</td><td class=\"kv-code\">01100</td><td class=\"kv-num\">1,960,000</td>"
              "<td class=\"kv-num\">△3,000</td><td><time datetime=\"2024-04-01\">令和6年4月1日</time></td></tr>\n"
              "<tr><td>函館市</td><td class=\"kv-code\">01202</td><td class=\"kv-num\">－</td><td class=\"kv-num\">x</td>"
              "<td><time datetime=\"2024-04-01\">R6.4.1</time></td></tr>\n"
              // Blank, 0 and － stay as written.
              "<tr><td>小樽市</td><td class=\"kv-code\">01203</td><td class=\"kv-num\">0</td><td></td>"
              "<td><time datetime=\"2024-04-01\">2024/4/1</time></td></tr>\n"
              "<tr><td>計</td><td></td><td class=\"kv-num\">1,960,000p</td><td class=\"kv-num\">…</td><td>2月30日</td></tr>\n"
              "</tbody>\n</table>\n</div>\n");

    // Without a head every row is the body's; a symbol in a text column is text, a number is a
    // number wherever it stands.
    options.header = false;
    // The word "a" makes the first column text, so its － is unmarked; the second has symbols but
    // no number, which isn't enough for a number column. With no thead, its find gives npos, the
    // largest value, so the min in TableRows picks tbody. A table without rows would have neither,
    // and substr would throw.
    EXPECT_EQ(TableRows(Page({{"－", "x", "1"}, {"a", "x", "2"}}, options)),
              "<tbody>\n<tr><td>－</td><td>x</td><td class=\"kv-num\">1</td></tr>\n"
              "<tr><td>a</td><td>x</td><td class=\"kv-num\">2</td></tr>\n</tbody>\n</table>\n</div>\n");
}

TEST(Html5Writer, ColumnsAreLearnedFromTheRowsHeldBack) {
    Html5Options options;
    options.fragment = true;
    // The rows held for the layout make the first column a number column: a symbol after them is
    // the column's, a word is text by its own.
    Rows rows(kLeadRows, std::vector<std::string>{"1", "a"});
    // The same symbol in both cells shows that the column decides: marked under the 1s, plain
    // under the "a"s.
    rows.push_back({"－", "－"});
    rows.push_back({"合計", "2"});
    std::string page = Page(rows, options);
    EXPECT_NE(page.find("<tr><td class=\"kv-num\">－</td><td>－</td></tr>\n<tr><td>合計</td><td class=\"kv-num\">2</td></tr>\n"
                        "</tbody>"),
              std::string::npos)
        << page;
    // A symbol in the first row past the held ones, after a word: the column was typed without it.
    rows.assign(kLeadRows - 1, std::vector<std::string>{"1", "b"});
    // This is the last row still held. Its one word keeps the first column from being numeric
    // despite the 1s above; were one row fewer held, the column would be typed from 1s alone and
    // the － below would be marked.
    rows.push_back({"小計", "b"});
    rows.push_back({"－", "b"});
    page = Page(rows, options);
    EXPECT_NE(page.find("<tr><td>小計</td><td>b</td></tr>\n<tr><td>－</td><td>b</td></tr>\n</tbody>"), std::string::npos) << page;
    // Without the layout no rows are held: every cell is marked by its own text.
    options.layout = false;
    // The － comes straight after a number and still gets no class, as nothing is remembered from
    // row to row here.
    EXPECT_NE(Page({{"1"}, {"－"}}, options).find("<tr><td class=\"kv-num\">1</td></tr>\n<tr><td>－</td></tr>"), std::string::npos);
    // A date written with hyphens is a date, not a code.
    EXPECT_NE(Page({{"2024-04-01", "060-0001"}}, options)
                  .find("<tr><td><time datetime=\"2024-04-01\">2024-04-01</time></td><td class=\"kv-code\">060-0001</td></tr>"),
              std::string::npos);
}

TEST(Html5Writer, ExcelYenOfShiftJisText) {
    Html5Options options;
    options.fragment = true;
    options.layout = false;
    // As C++ literals these are \350, C:\tmp and \1,200: two amounts with a backslash where
    // Shift_JIS fonts show a yen sign, and a path whose backslash must survive.
    const Rows rows = {{"\\350", "C:\\tmp", "\\1,200"}};
    EXPECT_EQ(TableRows(Page(rows, options)), "<tbody>\n<tr><td>\\350</td><td>C:\\tmp</td><td>\\1,200</td></tr>\n</tbody>\n</table>\n");
    // The option changes a backslash that stands before a number into ¥, and the cell then counts
    // as a number. The path is the same in both results, so this is no blanket replacement.
    options.yenBackslash = true;
    EXPECT_EQ(TableRows(Page(rows, options)),
              "<tbody>\n<tr><td class=\"kv-num\">¥350</td><td>C:\\tmp</td><td class=\"kv-num\">¥1,200</td></tr>\n</tbody>\n"
              "</table>\n");
}

}  // namespace
