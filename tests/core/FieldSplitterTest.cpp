// Field splitting: the byte rules, the CSV clean-up, the limits and their messages.
#include <gtest/gtest.h>

#include "support/TestUtil.h"
#include "core/intake/FieldSplitter.h"
#include "core/text/Messages.h"

using namespace korvane;
using korvane::test::J;

namespace {

// Checks the field splitter from three sides: the cells and counts it gives for literal input, its
// limits with their exact messages, and the calls it makes on a sink when the input arrives in
// pieces. The table tests go through SplitSourceText into a CellTable. The piecewise tests drive
// StreamSplitter directly, with Feed for each piece while the status is Ok and then Finish once.
// They record the calls in a SplitLog and compare whole runs as PieceSplit values. Each test
// builds its own table or splitter, so none depends on another's state.
struct SplitCase {
    const char* name;
    InputFormat format;
    std::string text;
    // Counts are checked apart from the cells because a cell beyond a short row reads as empty, so
    // the cells alone would not show a missing or extra field. The column count is that of the
    // widest row: rows of 3 and 2 fields give 3.
    int rows;
    int columns;
    std::vector<std::vector<std::string>> cells;  // expected rows, each as far as given
};

// GoogleTest finds this by argument lookup and prints the case name when a test fails; without it
// the parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const SplitCase& c) { return os << c.name; }

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, CellsAndCounts) {
    const SplitCase& c = GetParam();
    CellTable t;
    // An ASSERT leaves the test here, so a refused text does not also report a mismatch for every
    // cell.
    ASSERT_TRUE(SplitSourceText(c.text, c.format, "f", t).ok());
    EXPECT_EQ(t.RowCount, c.rows);
    EXPECT_EQ(t.ColumnCount, c.columns);
    // Only the cells listed are compared. A row may be given shorter than the table is wide, as
    // {"w"} is in a table of two columns, and the counts above catch what is left out.
    for (std::size_t r = 0; r < c.cells.size(); ++r)
        for (std::size_t col = 0; col < c.cells[r].size(); ++col)
            EXPECT_EQ(t.Cell(static_cast<int>(r), static_cast<int>(col)), c.cells[r][col]) << r << "," << col;
}

// A std::string rather than a literal, because two literals cannot be joined with +; each
// expression that starts with Q becomes string concatenation.
const std::string Q = "\"";

// Csv trims blanks and control bytes from both ends first, then takes off one outer pair of
// quotes, and does not trim again: two blanks, a quoted blank and two more blanks leave one blank.
// Quotes have no other power here, so a comma between them still splits and a doubled quote inside
// stays doubled. Tab format keeps blanks, commas and quotes as text.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SplitCases,
    ::testing::Values(
        SplitCase{"crlf", InputFormat::Csv, "a,b,c\r\n1,2,3\r\n", 2, 3, {{"a", "b", "c"}, {"1", "2", "3"}}},
        SplitCase{"single_lf", InputFormat::Csv, "\n", 1, 1, {{""}}},
        SplitCase{"empty_lines", InputFormat::Csv, "a\n\nb\n\n", 4, 1, {{"a"}, {""}, {"b"}, {""}}},
        SplitCase{"trailing_separator", InputFormat::Csv, "a,b,\n", 1, 3, {{"a", "b", ""}}},
        SplitCase{"quoted_blank", InputFormat::Csv, "  " + Q + " " + Q + "  \n", 1, 1, {{" "}}},
        SplitCase{"doubled_quote_empty", InputFormat::Csv, Q + Q + "\n", 1, 1, {{""}}},
        SplitCase{"inner_quotes_kept", InputFormat::Csv, Q + "a" + Q + Q + "b" + Q + "\n", 1, 1, {{"a\"\"b"}}},
        SplitCase{"lone_quote", InputFormat::Csv, Q + "\n", 1, 1, {{""}}},
        SplitCase{"open_quote_kept", InputFormat::Csv, Q + "abc\n", 1, 1, {{"\"abc"}}},
        SplitCase{"comma_inside_quotes_splits", InputFormat::Csv, Q + "a,b" + Q + ",c\n", 1, 3, {{"\"a", "b\"", "c"}}},
        SplitCase{"tab_dropped_in_csv", InputFormat::Csv, "a\tb,c\n", 1, 2, {{"ab", "c"}}},
        SplitCase{"tab_format_keeps_everything", InputFormat::Tab, " a ,b\n", 1, 1, {{" a ,b"}}},
        SplitCase{"tab_fields", InputFormat::Tab, "a\t\"b\"\t\n", 1, 3, {{"a", "\"b\"", ""}}},
        SplitCase{"cr_only_is_one_line", InputFormat::Csv, "a,b\rc,d\r\n", 1, 3, {{"a", "bc", "d"}}},
        SplitCase{"control_bytes_trimmed", InputFormat::Csv, "\x01x\x1f,\x7f\n", 1, 2, {{"x", "\x7f"}}}));

// RFC 4180 fields, and what the quoted format makes of input the RFC does not allow.
INSTANTIATE_TEST_SUITE_P(
    Quoted, SplitCases,
    ::testing::Values(
        SplitCase{"commas_in_quotes", InputFormat::Quoted, Q + "1,234" + Q + "," + Q + "a, b" + Q + "\r\n", 1, 2, {{"1,234", "a, b"}}},
        SplitCase{"doubled_quotes", InputFormat::Quoted, Q + "a" + Q + Q + "b" + Q + "," + Q + Q + Q + Q + "," + Q + Q + "\n", 1, 3,
                  {{"a\"b", "\"", ""}}},
        SplitCase{"line_break_in_quotes_is_one_line", InputFormat::Quoted, Q + "x\r\ny" + Q + ",z\r\nw\r\n", 2, 2,
                  {{"x\ny", "z"}, {"w"}}},
        SplitCase{"blanks_and_tabs_kept", InputFormat::Quoted, " a ,\t," + Q + " b " + Q + "\n", 1, 3, {{" a ", "\t", " b "}}},
        SplitCase{"quote_after_blank_is_text", InputFormat::Quoted, " " + Q + "a,b" + Q + "\n", 1, 2, {{" \"a", "b\""}}},
        SplitCase{"text_after_closing_quote_added", InputFormat::Quoted, Q + "a" + Q + " b" + Q + "c,d\n", 1, 2, {{"a b\"c", "d"}}},
        SplitCase{"quote_inside_unquoted_field", InputFormat::Quoted, "5" + Q + " disk,x\n", 1, 2, {{"5\" disk", "x"}}},
        SplitCase{"empty_lines_and_fields", InputFormat::Quoted, "\n,\n", 2, 2, {{""}, {"", ""}}},
        SplitCase{"unterminated_quote_takes_the_rest", InputFormat::Quoted, "a," + Q + "b\nc,d\n", 1, 2, {{"a", "b\nc,d"}}},
        SplitCase{"unterminated_quote_keeps_inner_blank_lines", InputFormat::Quoted, Q + "b\n\n\n", 1, 1, {{"b\n\n"}}},
        // A CR is gone before quotes are read, wherever it stands.
        SplitCase{"cr_between_doubled_quotes", InputFormat::Quoted, Q + "a" + Q + "\r" + Q + "b" + Q + ",c\n", 1, 2, {{"a\"b", "c"}}},
        SplitCase{"cr_before_opening_quote", InputFormat::Quoted, "a,\r" + Q + "b,c" + Q + "\r\r\n", 1, 2, {{"a", "b,c"}}},
        SplitCase{"shift_jis_trail_bytes", InputFormat::Quoted, J("\"表,ソ\",能") + "\n", 1, 2, {{J("表,ソ"), J("能")}}}));

// The quoted rules with TAB between fields, as a spreadsheet's Unicode text and clipboard copy.
INSTANTIATE_TEST_SUITE_P(
    QuotedTab, SplitCases,
    ::testing::Values(
        SplitCase{"tab_separates_comma_is_text", InputFormat::QuotedTab, "a,b\t" + Q + "c" + Q + "\r\n", 1, 2, {{"a,b", "c"}}},
        SplitCase{"cell_with_tab_break_and_quotes", InputFormat::QuotedTab,
                  Q + "x\ty" + Q + "\t" + Q + "1\r\n2" + Q + "\t" + Q + "say " + Q + Q + "hi" + Q + Q + Q + "\n", 1, 3,
                  {{"x\ty", "1\n2", "say \"hi\""}}},
        SplitCase{"blanks_and_empty_fields_kept", InputFormat::QuotedTab, " a \t\t\n\t\n", 2, 3, {{" a ", "", ""}, {"", ""}}}));

}  // namespace

// The splitter can look for separators byte by byte because a Shift_JIS trail byte is 0x40 or
// higher and so cannot equal a comma, a quote, a TAB or a line feed. The full-width space is 0x81
// 0x40, and neither byte is in the range that trimming removes.
TEST(FieldSplitter, ShiftJisBetweenSeparators) {
    // 表 (0x95 0x5C) has a trail byte that is a backslash; ソ (0x83 0x5C) too.
    std::string text = J("表,\"ソ\", 全角　") + "\n";
    CellTable t;
    ASSERT_TRUE(SplitSourceText(text, InputFormat::Csv, "", t).ok());
    EXPECT_EQ(t.Cell(0, 0), J("表"));
    EXPECT_EQ(t.Cell(0, 1), J("ソ"));
    EXPECT_EQ(t.Cell(0, 2), J("全角　"));  // the full-width space is not blank
}

namespace {
// Gives n records of one field each, so that only the row limit can be reached.
std::string Lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "x\n";
    return s;
}
// One line of n empty fields, which takes n - 1 commas: Fields(255) is 254 commas and a line feed.
// n must be at least 1, since n - 1 is converted to an unsigned size.
std::string Fields(int n) { return std::string(static_cast<std::size_t>(n - 1), ',') + "\n"; }
}  // namespace

// Pairs of cases stand on either side of each limit: 4999 lines, 255 fields and 255 bytes pass,
// and one more of each is refused. Csv counts a field's bytes before trimming and before its
// quotes come off, so a blank, 254 letters and a blank make 256 and fail. Dropped CRs are not
// counted, so 100 + 155 letters around two of them make 255 and pass.
TEST(FieldSplitter, Limits) {
    const std::string rowsMsg = J("in.csv\n\nこのファイルは処理できません。\nレコード行数がオーバーしました。");
    const std::string colsMsg = J("in.csv\n\nこのファイルは処理できません。\nカラム数がオーバーしました。");
    // A field that is too long gets no line of its own, so this text is the beginning of the other
    // two. That is why the tests compare whole messages and do not search for a part.
    const std::string lenMsg = J("in.csv\n\nこのファイルは処理できません。");
    struct {
        std::string text;
        InputFormat format;
        std::string message;  // empty: splits
    } cases[] = {
        {Lines(4999), InputFormat::Csv, ""},
        {Lines(5000), InputFormat::Csv, rowsMsg},
        {Lines(4999) + "\n", InputFormat::Csv, rowsMsg},  // the 5000th line is empty
        {Fields(255), InputFormat::Csv, ""},
        {Fields(256), InputFormat::Csv, colsMsg},
        {Fields(300), InputFormat::Csv, colsMsg},
        {std::string(255, '\t') + "\n", InputFormat::Tab, colsMsg},
        {std::string(254, '\t') + "\n", InputFormat::Tab, ""},
        {std::string(255, 'a') + "\n", InputFormat::Csv, ""},
        {std::string(256, 'a') + "\n", InputFormat::Csv, lenMsg},
        {" " + std::string(254, 'a') + " \n", InputFormat::Csv, lenMsg},  // blanks count before trimming
        {"\"" + std::string(254, 'a') + "\"\n", InputFormat::Csv, lenMsg},
        {std::string(100, 'a') + "\r\r" + std::string(155, 'a') + "\n", InputFormat::Csv, ""},  // dropped bytes do not count
        {std::string(256, 'a') + "\n", InputFormat::Tab, lenMsg},
    };
    for (const auto& c : cases) {
        CellTable t;
        Outcome o = SplitSourceText(c.text, c.format, "in.csv", t);
        // These cases have no names, so the length of the text identifies the one that failed.
        EXPECT_EQ(o.ok(), c.message.empty()) << c.text.size();
        // This also requires the message of a successful outcome to be empty.
        EXPECT_EQ(Say(o), c.message) << c.text.size();
    }
}

// The quoted format counts what is stored, not what is read: enclosing quotes are free and a
// doubled quote costs one byte. Line breaks inside quotes belong to the field, so a quoted field
// over two lines plus 4998 lines is 4999 records. A quote left open takes in the lines after it
// until the field passes 255 bytes, and is then reported as a field that is too long.
TEST(FieldSplitter, QuotedLimits) {
    const std::string rowsMsg = J("in.csv\n\nこのファイルは処理できません。\nレコード行数がオーバーしました。");
    const std::string colsMsg = J("in.csv\n\nこのファイルは処理できません。\nカラム数がオーバーしました。");
    const std::string lenMsg = J("in.csv\n\nこのファイルは処理できません。");
    // One byte short of the limit, so each case below turns on what the bytes around it add: a
    // doubled quote makes 255 and passes, while two blanks make 256 and fail.
    const std::string x254(254, 'x');
    struct {
        const char* name;
        std::string text;
        std::string message;  // empty: splits
    } cases[] = {
        {"records_not_lines", "\"a\nb\"\n" + Lines(4998), ""},
        {"too_many_records", "\"a\nb\"\n" + Lines(4999), rowsMsg},
        {"quoted_commas_are_no_fields", "\"a,b,c\"," + Fields(254), ""},
        {"too_many_fields", "\"a,b,c\"," + Fields(255), colsMsg},
        {"stored_bytes_counted", "\"" + x254 + "\"\"\"\n", ""},  // the doubled quote is one byte
        {"one_byte_over", "\"" + x254 + "\"\"x\"\n", lenMsg},
        {"blanks_count", " " + x254 + " \n", lenMsg},
        {"quoted_line_break_counts", "\"" + x254 + "\r\n\"\n", ""},  // the CR is dropped
        {"unterminated_to_the_limit", "\"" + std::string(255, 'x') + "\n", ""},
        {"unterminated_runaway", "a,\"b\n" + Lines(200), lenMsg},
    };
    for (const auto& c : cases) {
        CellTable t;
        Outcome o = SplitSourceText(c.text, InputFormat::Quoted, "in.csv", t);
        EXPECT_EQ(o.ok(), c.message.empty()) << c.name;
        EXPECT_EQ(Say(o), c.message) << c.name;
    }
}

// The last line breaks both limits at once, being the 5000th line and having 256 fields. The
// message must name the rows, so swapping the two checks would fail here.
TEST(FieldSplitter, RowLimitCheckedBeforeColumnLimit) {
    CellTable t;
    Outcome o = SplitSourceText(Lines(4999) + Fields(256), InputFormat::Csv, "", t);
    EXPECT_EQ(Say(o), J("\n\nこのファイルは処理できません。\nレコード行数がオーバーしました。"));
    // The refused line is included in the count: 4999 whole lines and this one.
    EXPECT_EQ(t.RowCount, 5000);
    EXPECT_EQ(t.Cell(4999, 255), "");  // the unfinished line's fields stay in row 4999
    // The refused line's width does not reach the column count, which still comes from the
    // one-field lines before it.
    EXPECT_EQ(t.ColumnCount, 1);
}

// A failed split does not clear the table. The first line is complete and counted, and the second
// has stored its first field but is not counted, so a caller must go by the outcome and not by
// what the cells hold.
TEST(FieldSplitter, FailureKeepsThePartialTable) {
    CellTable t;
    EXPECT_FALSE(SplitSourceText("a,b\nc," + std::string(256, 'z') + "\n", InputFormat::Csv, "", t).ok());
    EXPECT_EQ(t.RowCount, 1);
    EXPECT_EQ(t.ColumnCount, 2);
    EXPECT_EQ(t.Cell(1, 0), "c");
    // The field of 256 bytes is left out altogether, not cut to the limit.
    EXPECT_EQ(t.Cell(1, 1), "");
}

// A line exists only once its line feed is read, and what follows the last one is dropped while
// the outcome is still ok. A caller that wants the last line must therefore end the text with a
// line feed.
TEST(FieldSplitter, BytesAfterTheLastLineFeedAreNotStored) {
    CellTable t;
    ASSERT_TRUE(SplitSourceText("a\nb", InputFormat::Csv, "", t).ok());
    EXPECT_EQ(t.RowCount, 1);
    EXPECT_EQ(t.Cell(1, 0), "");
}

TEST(FieldSplitter, SeparatorsAndDroppedBytesAtEveryOffsetOfALongLine) {
    // Fields of 1 to 70 bytes put a separator at every offset of the blocks the splitter reads
    // at once; every fifth field has a dropped byte inside it (at a different place each time).
    for (InputFormat format : {InputFormat::Csv, InputFormat::Tab}) {
        // Each format needs its own separator here, because Csv drops a TAB and Tab format keeps a
        // comma as text.
        const char separator = format == InputFormat::Csv ? ',' : '\t';
        std::string text;
        std::vector<std::string> expected;
        // The first line takes 2570 bytes: 2485 of text, 14 dropped CRs, 69 separators and its CR
        // LF. That is no multiple of 16, so the second line repeats the same fields at shifted
        // offsets.
        for (int i = 0; i < 2; ++i) {
            for (int length = 1; length <= 70; ++length) {
                // The letter changes with the length, so neighbouring fields differ in content as
                // well as in size and a shifted cell is noticed.
                std::string field(static_cast<std::size_t>(length), static_cast<char>('a' + length % 26));
                // Stored before the CR goes in, because the cell must come out without it.
                expected.push_back(field);
                // The second remainder keeps the position below the field's length. It matters for
                // length 5, where 5 % 7 is 5 and 5 % 5 puts the CR in front; for length 10 the CR
                // goes to offset 3.
                if (length % 5 == 0) field.insert(static_cast<std::size_t>(length % 7) % field.size(), "\r");
                text += field;
                text += length == 70 ? (i == 0 ? "\r\n" : "\n") : std::string(1, separator);
            }
        }
        CellTable t;
        ASSERT_TRUE(SplitSourceText(text, format, "", t).ok());
        ASSERT_EQ(t.RowCount, 2);
        ASSERT_EQ(t.ColumnCount, 70);
        // The expected fields lie in one flat list, 70 to a row, so row 1, column 0 is entry 70,
        // the second field of length 1.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 70; ++c)
                EXPECT_EQ(t.Cell(r, c), expected[static_cast<std::size_t>(r * 70 + c)]) << r << "," << c;
    }
}

namespace {

// Every call a splitter makes, written down.
struct SplitLog {
    // The order of calls is kept as well as their content: the fields a and b of row 0, then the
    // end of that line, read 0:0[a]0:1[b]|0/2 and a line feed.
    std::string log;
    // The text is copied, so the log does not depend on the view after the call returns.
    void Field(int row, int column, std::string_view text) {
        log += std::to_string(row) + ":" + std::to_string(column) + "[" + std::string(text) + "]";
    }
    void LineEnd(int row, int fields) { log += "|" + std::to_string(row) + "/" + std::to_string(fields) + "\n"; }
};

// Everything a run shows to its caller. Two ways of feeding the same text count as equal only if
// all of it agrees.
struct PieceSplit {
    SplitStatus status = SplitStatus::Ok;
    int rows = 0;
    int columns = 0;
    std::string log;
    // The defaulted comparison covers every member, so calls made before a failure must match too,
    // and a member added later is compared without further work.
    bool operator==(const PieceSplit&) const = default;
};

// Splits `text` fed as the pieces between `cuts` (offsets in order).
PieceSplit SplitInPieces(std::string_view text, InputFormat format, const std::vector<std::size_t>& cuts) {
    PieceSplit result;
    SplitLog sink;
    StreamSplitter<> splitter(format);
    std::size_t from = 0;
    // There is one piece more than there are cuts, the last running to the end of the text: a cut
    // at 3 in 10 bytes gives bytes 0 to 2 and 3 to 9. The loop stops at the first failure, so a
    // splitter that has refused its input is not fed again.
    for (std::size_t i = 0; i <= cuts.size() && result.status == SplitStatus::Ok; ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
        result.status = splitter.Feed(text.substr(from, to - from), sink, result.rows, result.columns);
        from = to;
    }
    // Only the end of the input can show that a quote was never closed, so the result is not
    // complete before Finish, and Finish can fail as well. It is skipped after a failure, which
    // keeps the first status.
    if (result.status == SplitStatus::Ok) result.status = splitter.Finish(sink, result.rows, result.columns);
    result.log = sink.log;
    return result;
}

}  // namespace

// The converter splits a file a piece at a time: cut anywhere, or into single bytes, a text
// splits as it does whole, failures included: a field, a doubled quote, a quote or line feed
// left open, and runs of dropped bytes on the edge of a piece. A text split whole is read
// sixteen bytes at a time where it can be: the last text has every byte that ends a run, inside
// quotes and outside, at every place of such a block.
TEST(FieldSplitter, TextSplitInPiecesSplitsAsAWhole) {
    const std::string longField(255, 'y');
    std::string everyPlace;
    for (std::size_t k = 0; k < 20; ++k) {
        const std::string run(k, 'x');
        everyPlace += run + "," + "\"" + run + "\"\"" + run + "\"," + run + "\r" + run + "\t\"" + run + "\n" + run + "\r\n\",\n";
    }
    const std::string texts[] = {
        everyPlace,
        "a, b ,\" c \"\r\n\tx\t,\r\r,\n" + longField + ",z\r\n\"\",\"q\n",
        "\"a\"\"b\",\"x\ny\",\"a\"\r\r\"b\",c\r\n\"\"\"\",\"open\nrest\n",
        "\"closed\"\r\r\r",
        "\"x\r\n\"\r\n\n",
        "ab\"c,\"d\"e,\r\n" + longField + "y,z\n",
        "," + longField + "\"\"\n",
    };
    for (InputFormat format : {InputFormat::Csv, InputFormat::Tab, InputFormat::Quoted, InputFormat::QuotedTab}) {
        for (const std::string& raw : texts) {
            std::string text = raw;
            if (text.back() != '\n') text += '\n';
            SCOPED_TRACE(static_cast<int>(format));
            SCOPED_TRACE(text);
            const PieceSplit whole = SplitInPieces(text, format, {});
            // The whole text through the one-piece functions the window uses.
            SplitLog sink;
            int rows = 0, columns = 0;
            EXPECT_EQ(SplitFields(text, format, sink, rows, columns), whole.status);
            EXPECT_EQ(sink.log, whole.log);
            for (std::size_t cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(SplitInPieces(text, format, {cut}), whole) << cut;
            std::vector<std::size_t> bytes;
            for (std::size_t i = 1; i < text.size(); ++i) bytes.push_back(i);
            EXPECT_EQ(SplitInPieces(text, format, bytes), whole);
        }
    }
}

namespace {

// Splits `text` with the field limit `Limit`, fed in pieces of `pieceSize` bytes.
template <int Limit>
PieceSplit SplitLifted(std::string_view text, InputFormat format, std::size_t pieceSize) {
    PieceSplit result;
    SplitLog sink;
    StreamSplitter<Limit> splitter(format);
    // pieceSize must not be 0, or the loop would not advance. The last piece may be shorter, since
    // substr stops at the end of the text.
    for (std::size_t from = 0; from < text.size() && result.status == SplitStatus::Ok; from += pieceSize) {
        result.status = splitter.Feed(text.substr(from, pieceSize), sink, result.rows, result.columns);
    }
    if (result.status == SplitStatus::Ok) result.status = splitter.Finish(sink, result.rows, result.columns);
    result.log = sink.log;
    return result;
}

}  // namespace

// A field limit beyond the program's lifts the line and field limits too, and a field of any
// length up to it is held, whole or joined from pieces; one byte more is refused.
TEST(FieldSplitter, LiftedLimits) {
    constexpr int kLimit = 4096;
    // Settled at compile time, so that the cases below really run with lifted limits and the last
    // two checks with the program's own.
    static_assert(kLiftedLimits<kLimit> && !kLiftedLimits<kMaxUtf8FieldBytes>);
    // The cases shorten this and add bytes to land on 4096 again: 4094 and yy, 4095 and one
    // doubled quote, or 4092 and three line feeds and a quote pair that costs nothing.
    const std::string atLimit(kLimit, 'x');
    // One line more than the 4999 that the program's limits allow; the 300 separators below
    // likewise make 301 fields where 255 are allowed.
    std::string manyLines;
    for (int i = 0; i < 5000; ++i) manyLines += "a\r\n";
    const std::string manyCommas = std::string(300, ',') + "\n";
    const std::string manyTabs = std::string(300, '\t') + "\n";
    const struct {
        const char* name;
        std::string text;
        InputFormat format;
        SplitStatus status;
        // A field refused in the first line leaves both counts at 0.
        int rows;
        int columns;
        std::string field;  // a field the split gives, when not empty
    } cases[] = {
        {"5000 lines", manyLines, InputFormat::Csv, SplitStatus::Ok, 5000, 1, ""},
        {"5000 quoted lines", manyLines, InputFormat::Quoted, SplitStatus::Ok, 5000, 1, ""},
        {"301 fields", manyCommas, InputFormat::Csv, SplitStatus::Ok, 1, 301, ""},
        {"301 quoted fields", manyCommas, InputFormat::Quoted, SplitStatus::Ok, 1, 301, ""},
        {"301 tab fields", manyTabs, InputFormat::Tab, SplitStatus::Ok, 1, 301, ""},
        {"301 quoted tab fields", manyTabs, InputFormat::QuotedTab, SplitStatus::Ok, 1, 301, ""},
        {"a field at the limit", "a," + atLimit + ",b\n", InputFormat::Csv, SplitStatus::Ok, 1, 3, atLimit},
        {"a field at the limit with dropped bytes", atLimit.substr(2) + "\r\t" + "yy\n", InputFormat::Csv, SplitStatus::Ok, 1, 1,
         atLimit.substr(2) + "yy"},
        {"a quoted field at the limit", "\"" + atLimit.substr(1) + "\"\"\",b\n", InputFormat::Quoted, SplitStatus::Ok, 1, 2,
         atLimit.substr(1) + "\""},
        {"a quoted field with breaks", "\"" + atLimit.substr(4) + "\n\n\n\"\t\"b\"\n", InputFormat::QuotedTab, SplitStatus::Ok, 1, 2,
         atLimit.substr(4) + "\n\n\n"},
        {"a byte over", atLimit + "x\n", InputFormat::Tab, SplitStatus::FieldTooLong, 0, 0, ""},
        {"a quoted byte over", "\"" + atLimit + "\"\"\"\n", InputFormat::Quoted, SplitStatus::FieldTooLong, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PieceSplit whole = SplitLifted<kLimit>(c.text, c.format, c.text.size());
        EXPECT_EQ(whole.status, c.status);
        EXPECT_EQ(whole.rows, c.rows);
        EXPECT_EQ(whole.columns, c.columns);
        if (!c.field.empty()) {
            // The brackets that SplitLog writes make this match the whole field, not a part of a
            // longer one.
            EXPECT_NE(whole.log.find("[" + c.field + "]"), std::string::npos);
        }
        // Seven does not divide 4096, so piece edges fall at changing places, and even pieces of
        // 1000 bytes make the splitter join a field at the limit from several parts.
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            EXPECT_EQ(SplitLifted<kLimit>(c.text, c.format, piece), whole) << piece;
        }
    }
    // The program's limits still hold where they are not lifted.
    EXPECT_EQ(SplitLifted<kMaxUtf8FieldBytes>(manyLines, InputFormat::Csv, 100).status, SplitStatus::TooManyRows);
    // The 301 bytes arrive 100 at a time, so the field count has to carry over from piece to piece
    // for the limit to be noticed.
    EXPECT_EQ(SplitLifted<kMaxUtf8FieldBytes>(manyCommas, InputFormat::Quoted, 100).status, SplitStatus::TooManyColumns);
}
