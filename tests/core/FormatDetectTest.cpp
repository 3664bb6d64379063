// --format auto: which of the two spreadsheet formats a text's first lines are written in.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/intake/FormatDetect.h"

using namespace korvane;

namespace {

// Csv is also the answer when no separator decides, as the "one column" and "nothing" cases
// expect.
constexpr InputFormat Csv = InputFormat::Quoted, Tab = InputFormat::QuotedTab;

TEST(FormatDetect, TellsTabFromCommaOutsideQuotes) {
    // With N = kFormatSampleLines, this holds N lines of one comma, then 2N lines of two TABs.
    // TABs lead both by lines (2N to N) and by separators (4N to N), so Csv can only come out if
    // reading stops after the first N lines.
    std::string hundredThenTabs;
    for (int i = 0; i < kFormatSampleLines; ++i) hundredThenTabs += "a,b\n";
    for (int i = 0; i < 2 * kFormatSampleLines; ++i) hundredThenTabs += "a\tb\tc\n";
    const struct {
        const char* name;
        std::string text;
        // Passed as the second argument: true means the text ends here, so a last line without a
        // line break still counts. For "a,b\nc\td", true sets one comma line against one TAB line
        // and gives Tab; false drops "c\td" and leaves Csv.
        bool whole;
        InputFormat format;
    } cases[] = {
        {"CSV", "a,b,c\n1,2,3\n", true, Csv},
        {"TAB-separated", "a\tb\tc\n1\t2\t3\n", true, Tab},
        {"CR LF", "a\tb\r\nc\td\r\n", true, Tab},
        {"commas of numbers inside TAB-separated cells", "品目\t金額\nりんご\t1,200\nみかん\t12,345,678\n", true, Tab},
        {"one TAB-separated line with more commas", "札幌\t1,960,000\n", true, Tab},
        {"quoted cells holding TABs and line breaks", "\"a\tb\"\tc\n\"x\ny\"\tz\n", true, Tab},
        {"TABs inside the quotes of CSV", "\"a\tb\",c\n\"d\te\",f\n", true, Csv},
        {"a quote that starts no field is a character", "a\"b\tc\nd\te\n", true, Tab},
        {"a quoted field running over lines", "\"x\t\ty\nz\t\",1\n2,3\n", true, Csv},
        {"a stray TAB in one CSV cell", "a,b\tx,c\n1,2,3\n4,5,6\n", true, Csv},
        {"Excel's CSV with a padded title row", "2024年度,,\n市町村,人口,増減\n札幌市,\"1,960,000\",\"△3,000\"\n", true, Csv},
        {"a title row without separators", "2024年度 市町村別人口\n市町村\t人口\n札幌市\t1,960,000\n", true, Tab},
        {"blank lines do not count", "\n\n\na\tb\n", true, Tab},
        {"one column", "a\nb\n", true, Csv},
        {"nothing", "", true, Csv},
        {"the last line counts when the text ends there", "a,b\nc\td", true, Tab},
        {"and not when the text goes on", "a,b\nc\td", false, Csv},
        {"a quote left open takes the rest", "a\tb\n\"c,d\n,e,f", true, Tab},
        {"only the first lines are read", hundredThenTabs, true, Csv},
    };
    for (const auto& c : cases) EXPECT_EQ(DetectQuotedFormat(c.text, c.whole), c.format) << c.name;
    // Past the sample's bytes the text is cut, and its last line no longer counts as whole.
    std::string longLine(kFormatSampleBytes, 'x');
    // The four bytes of "a,b\n" push both TABs beyond kFormatSampleBytes, so the cut falls among
    // the x's and "a,b" alone decides, even though whole is true.
    EXPECT_EQ(DetectQuotedFormat("a,b\n" + longLine + "\tx\tx\n", true), Csv);
}

}  // namespace
