// The machine-readability check: its rules against the published list, the cell readings it
// rests on, the corpus of NG/OK tables in every charset, and its bounds on hostile tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/check/CellReading.h"
#include "core/check/CheckRules.h"
#include "core/check/TableCheck.h"
#include "core/convert/CommandLineConversion.h"
#include "core/intake/FieldSplitter.h"

namespace korvane {
namespace {

struct Found {
    std::string rule;
    CheckNote note;
    std::int64_t line;
    int column;
    std::string text;
    std::string detail;
};

// A file's findings, through the converter's own conversion with --check alone.
std::vector<Found> CheckFile(const std::string& path, InputFormat format, int level = 3) {
    std::vector<Found> found;
    ConvertRequest request;
    request.inputPath = path;
    request.format = format;
    request.charset = Charset::Detect;
    request.charsetGiven = true;
    request.page = PageKind::Html5;
    request.check = true;
    request.checkOnly = true;
    request.checkLevel = level;
    request.checkReport = [&](const CheckFinding& f) {
        found.push_back({std::string(RuleOf(f.note)), f.note, f.line, f.column, std::string(f.text), f.detail});
    };
    const Outcome outcome = ConvertToHtml(request);
    EXPECT_TRUE(outcome.ok()) << path;
    return found;
}

// A UTF-8 text's findings, split as the page splits it.
std::vector<Found> CheckText(std::string_view text, InputFormat format = InputFormat::Quoted, int level = 3) {
    std::vector<Found> found;
    TableCheck check(format, level, [&](const CheckFinding& f) {
        found.push_back({std::string(RuleOf(f.note)), f.note, f.line, f.column, std::string(f.text), f.detail});
    });
    int rows = 0, columns = 0;
    StreamSplitter<1 << 20> splitter(format);
    EXPECT_EQ(splitter.Feed(text, check, rows, columns), SplitStatus::Ok);
    EXPECT_EQ(splitter.Finish(check, rows, columns), SplitStatus::Ok);
    check.Finish();
    return found;
}

bool Has(const std::vector<Found>& found, std::string_view rule) {
    for (const Found& f : found)
        if (f.rule == rule) return true;
    return false;
}

TEST(CheckRules, MatchThePublishedList) {
    // The list as the Digital Agency publishes it: "ID","ルール名称", the level being the ID's.
    std::ifstream in(std::string(KORVANE_TEST_DATA) + "/check/machine-readability-rules.csv");
    std::string line;
    std::set<std::string> listed;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        ASSERT_GT(line.size(), 10u) << line;
        const std::string id = line.substr(1, 5);
        const std::string name = line.substr(9, line.size() - 10);
        const CheckRule* rule = FindCheckRule(id);
        ASSERT_NE(rule, nullptr) << id;
        EXPECT_EQ(rule->name, name) << id;
        EXPECT_EQ(rule->level, id[1] - '0') << id;
        listed.insert(id);
    }
    EXPECT_EQ(listed.size(), CheckRules().size());
    // Every rule a finding names is a rule of the list, and one the check says it looks for.
    for (int n = 0; n <= static_cast<int>(CheckNote::Encoding); ++n) {
        const CheckRule* rule = FindCheckRule(RuleOf(static_cast<CheckNote>(n)));
        ASSERT_NE(rule, nullptr) << n;
        EXPECT_TRUE(rule->checked) << rule->id;
    }
    const std::set<std::string> outOfReach{"L1-10", "L1-11", "L1-12", "L1-13", "L2-06"};
    for (const std::string& id : outOfReach) EXPECT_FALSE(FindCheckRule(id)->checked) << id;
}

TEST(CellReading, WesternYears) {
    EXPECT_TRUE(GivesWesternYear("2024"));
    EXPECT_FALSE(GivesWesternYear("120"));
}

TEST(CellReading, PlatformCharactersComeFromTheCodePage) {
    struct Case {
        const char* text;
        const char* found;
    } cases[] = {
        {"東京都千代田区", ""},   // JIS X 0208 only
        {"①②", "①②"},          // NEC row 13
        {"㈱山田", "㈱"},         // NEC row 13
        {"Ⅲ期", "Ⅲ"},           // NEC row 13 (the IBM copy is the same character)
        {"髙島屋", "髙"},         // IBM rows
        {"ⅰ", "ⅰ"},             // IBM rows only
        {"ｶﾅ", "ｶﾅ"},            // half-width katakana
        {"𠮷野家", "𠮷"},         // outside the code page
        {"\xEE\x80\x80", "\xEE\x80\x80"},  // U+E000: the user-defined area (F040)
        {"～−", ""},              // the code page's own forms of JIS X 0208 characters
    };
    for (const Case& c : cases) EXPECT_EQ(PlatformCharacters(c.text), c.found) << c.text;
}

TEST(CellReading, BlanksAndNames) {
    EXPECT_TRUE(IsSpreadName("東　京"));
    EXPECT_TRUE(IsSpreadName("大 阪 府"));
    EXPECT_FALSE(IsSpreadName("山田　太郎"));  // a person's name keeps its blank
    EXPECT_FALSE(IsSpreadName("A B"));
    EXPECT_TRUE(HasEdgeBlanks("　札幌"));
    EXPECT_FALSE(HasEdgeBlanks("札幌"));
    EXPECT_TRUE(IsSymbolOnly("※"));
    EXPECT_TRUE(IsSymbolOnly("－"));
    EXPECT_FALSE(IsSymbolOnly("No."));
}

// Every NG of the corpus is found where it is, in each charset; its OK has no finding of the rule.
TEST(TableCheck, Corpus) {
    const std::string dir = std::string(KORVANE_TEST_DATA) + "/check/";
    std::ifstream listing(dir + "corpus.txt");
    std::string line;
    int cases = 0;
    while (std::getline(listing, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string rule;
        std::int64_t at = 0;
        int column = 0;
        fields >> rule >> at >> column;
        const bool csvOnly = rule == "L1-14" || rule == "L1-15";
        const struct {
            const char* suffix;
            InputFormat format;
        } variants[] = {{".sjis.csv", InputFormat::Quoted},
                        {".utf8.csv", InputFormat::Quoted},
                        {csvOnly ? ".utf16.csv" : ".utf16.txt", csvOnly ? InputFormat::Quoted : InputFormat::QuotedTab}};
        for (const auto& v : variants) {
            const std::string ng = dir + "corpus/" + rule + "-ng" + v.suffix;
            const std::string ok = dir + "corpus/" + rule + "-ok" + v.suffix;
            bool hit = false;
            for (const Found& f : CheckFile(ng, v.format)) hit = hit || (f.rule == rule && f.line == at && f.column == column);
            EXPECT_TRUE(hit) << ng << ": no " << rule << " at " << at << ":" << column;
            for (const Found& f : CheckFile(ok, v.format))
                EXPECT_NE(f.rule, rule) << ok << ":" << f.line << ":" << f.column << " " << f.text;
            ++cases;
        }
    }
    EXPECT_EQ(cases, 45);
}

// The charset is stated as it was read (L3-08), for each of the corpus's charsets.
TEST(TableCheck, StatesTheCharset) {
    const std::string base = std::string(KORVANE_TEST_DATA) + "/check/corpus/L1-04-ok";
    const struct {
        const char* suffix;
        const char* name;
    } cases[] = {{".sjis.csv", "Shift_JIS"}, {".utf8.csv", "UTF-8 BOM"}, {".utf16.txt", "UTF-16LE BOM"}};
    for (const auto& c : cases) {
        int stated = 0;
        for (const Found& f : CheckFile(base + c.suffix, InputFormat::QuotedTab)) {
            if (f.rule != "L3-08") continue;
            ++stated;
            EXPECT_EQ(f.detail, c.name) << c.suffix;
            EXPECT_EQ(f.line, 0);
        }
        EXPECT_EQ(stated, 1) << c.suffix;
    }
}

// A real-shaped 市町村別 table: titles, a two-row head with a units row, codes, symbols, notes.
TEST(TableCheck, MunicipalTable) {
    const std::vector<Found> found = CheckText(
        "第1表　市町村別人口及び世帯数\n"
        "令和2年10月1日現在\n"
        "\n"
        "市町村コード,市町村,人口,,世帯数\n"
        ",,男,女,\n"
        "01100,札幌市,\"921,837\",\"1,051,558\",\"969,161\"\n"
        "01202,函　館,\"117,006\",\"134,078\",\"136,838\"\n"
        "01203,小樽市,x,x,\"55,283\"\n"
        "\n"
        "※ x は秘匿\n"
        "資料：国勢調査\n");
    std::set<std::string> rules;
    for (const Found& f : found) rules.insert(f.rule);
    EXPECT_EQ(rules, (std::set<std::string>{"L1-04", "L1-06", "L2-01", "L2-03", "L3-01", "L3-03"}));
    // The head's two rows name every column; the units row's blanks are its merged cells.
    for (const Found& f : found) EXPECT_NE(f.note, CheckNote::NamelessColumn) << f.line << ":" << f.column;
}

// Excel's yen in Shift_JIS (the byte 0x5C before the digits) is a number with a currency sign to
// the check as it is to the page: L2-01's decorated number in a number column. In UTF-8 the
// backslash is a backslash, and the column one of text.
TEST(TableCheck, ExcelYenIsTheCurrencySign) {
    const std::string path = ::testing::TempDir() + "korvane-check-yen.csv";
    const auto found = [&](const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        std::set<CheckNote> notes;
        for (const Found& f : CheckFile(path, InputFormat::Quoted))
            if (f.column == 2 && f.line == 3) notes.insert(f.note);
        return notes;
    };
    // 品目,金額 / りんご,120 / みかん,\1,200 in Shift_JIS, and the same in UTF-8.
    const std::string head = "\x95\x69\x96\xDA,\x8B\xE0\x8A\x7A\r\n\x82\xE8\x82\xF1\x82\xB2,120\r\n";
    EXPECT_EQ(found(head + "\x82\xDD\x82\xA9\x82\xF1,\"\\1,200\"\r\n"), std::set<CheckNote>{CheckNote::DecoratedNumber});
    EXPECT_EQ(found("品目,金額\r\nりんご,120\r\nみかん,\"\\1,200\"\r\n"), std::set<CheckNote>{});
    std::remove(path.c_str());
}

// The office tables the HTML5 page lays out: the one a machine reads as it is has no finding
// at level 1, in each of Excel's exports; the others are found for their titles and notes.
TEST(TableCheck, OfficeTables) {
    const std::string dir = std::string(KORVANE_TEST_DATA) + "/jtables/";
    const struct {
        const char* suffix;
        InputFormat format;
    } exports[] = {{".sjis.csv", InputFormat::Quoted}, {".utf8.csv", InputFormat::Quoted}, {".utf16.txt", InputFormat::QuotedTab}};
    for (const auto& e : exports) {
        for (const Found& f : CheckFile(dir + "opendata" + e.suffix, e.format, 1))
            ADD_FAILURE() << "opendata" << e.suffix << ":" << f.line << ":" << f.column << ": " << f.rule << " " << f.text;
        for (const char* office : {"municipal", "ministry", "survey"})
            EXPECT_TRUE(Has(CheckFile(dir + office + e.suffix, e.format, 1), "L1-04")) << office << e.suffix;
    }
}

// The level drops the rules above it; nothing is held beyond the first rows and the notes.
TEST(TableCheck, LevelsAndBounds) {
    const char* text = "地域,人口\n札幌,\"1,200\"\n函館,x\n";
    EXPECT_TRUE(Has(CheckText(text, InputFormat::Quoted, 3), "L3-03"));
    EXPECT_FALSE(Has(CheckText(text, InputFormat::Quoted, 2), "L3-03"));
    EXPECT_TRUE(Has(CheckText(text, InputFormat::Quoted, 2), "L2-01"));
    EXPECT_FALSE(Has(CheckText(text, InputFormat::Quoted, 1), "L2-01"));

    // A long table: line numbers stay those of the file, a line break in a record included.
    std::string big = "地域,人口\n\"札\n幌\",1\n";
    for (int i = 0; i < 5000; ++i) big += "函館," + std::to_string(i) + "\n";
    big += "小樽,1,2\n";
    const std::vector<Found> found = CheckText(big);
    bool extra = false;
    for (const Found& f : found) {
        if (f.rule == "L1-14") {
            EXPECT_EQ(f.line, 2);
        }
        if (f.rule == "L1-15") {
            extra = true;
            EXPECT_EQ(f.line, 5004);
            EXPECT_EQ(f.column, 3);
        }
    }
    EXPECT_TRUE(extra);
}

}  // namespace
}  // namespace korvane
