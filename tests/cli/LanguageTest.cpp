// korvane-convert's help and usage errors in the user's language, chosen from the locale as
// gettext chooses it; the built program finds the catalogue of the build tree.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "support/ConverterRun.h"

using korvane::test::ConverterOptions;
using korvane::test::ConverterRun;
using korvane::test::RunConverter;

namespace {

// Whether the system has the locale `name` (a machine may lack ja_JP.UTF-8 until it is generated).
bool HasLocale(const char* name) {
    locale_t l = ::newlocale(LC_MESSAGES_MASK, name, static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return false;
    ::freelocale(l);
    return true;
}

// Runs the converter with every variable that chooses the language set: those not in `given`
// are empty, so the test's own environment does not count.
ConverterRun RunWith(const std::vector<std::string>& given, const std::vector<std::string>& args) {
    ConverterOptions options;
    options.environment = {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="};
    options.environment.insert(options.environment.end(), given.begin(), given.end());
    return RunConverter(args, options);
}

const std::string kJapaneseHelpStart = "使い方: korvane-convert [オプション] INPUT\n";

}  // namespace

TEST(Language, HelpAndUsageErrorsFollowTheLocale) {
    const struct {
        const char* name;
        std::vector<std::string> environment;
        bool japanese;
        const char* needs = nullptr;  // a locale the row needs on the system
    } cases[] = {
        {"LANG=ja_JP.UTF-8", {"LANG=ja_JP.UTF-8"}, true, "ja_JP.UTF-8"},
        {"LC_MESSAGES=ja_JP.UTF-8", {"LANG=C", "LC_MESSAGES=ja_JP.UTF-8"}, true, "ja_JP.UTF-8"},
        {"LC_ALL=ja_JP.UTF-8 over LANG=C", {"LANG=C", "LC_ALL=ja_JP.UTF-8"}, true, "ja_JP.UTF-8"},
        {"LANGUAGE=ja under C.UTF-8", {"LC_ALL=C.UTF-8", "LANGUAGE=ja"}, true},
        {"LANGUAGE=ja_JP:en under C.UTF-8", {"LC_ALL=C.UTF-8", "LANGUAGE=ja_JP:en"}, true},
        {"nothing set", {}, false},
        {"LC_ALL=C", {"LC_ALL=C"}, false},
        {"LANGUAGE=ja is ignored under C", {"LC_ALL=C", "LANGUAGE=ja"}, false},
        {"LC_ALL=C over LANG=ja_JP.UTF-8", {"LANG=ja_JP.UTF-8", "LC_ALL=C"}, false},
        {"C.UTF-8", {"LANG=C.UTF-8"}, false},
        {"a language without a catalogue", {"LC_ALL=C.UTF-8", "LANGUAGE=fr"}, false},
    };
    const bool haveJapanese = HasLocale("ja_JP.UTF-8");
    if (!haveJapanese) std::printf("note: ja_JP.UTF-8 is not generated here (scripts/setup.sh does it); its rows are left out\n");
    for (const auto& c : cases) {
        if (c.needs && !haveJapanese) continue;
        SCOPED_TRACE(c.name);
        const ConverterRun help = RunWith(c.environment, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // A usage error with a value in it, and one without.
        const ConverterRun format = RunWith(c.environment, {"--format", "xls", "a.csv"});
        const ConverterRun none = RunWith(c.environment, {});
        EXPECT_EQ(format.status, 2);
        EXPECT_EQ(none.status, 2);
        EXPECT_EQ(format.out + none.out, "");
        if (c.japanese) {
            EXPECT_EQ(help.out.rfind(kJapaneseHelpStart, 0), 0u) << help.out;
            // The two rules of detect besides the ones it always had.
            EXPECT_NE(help.out.find("UTF-16BE の BOM (FE FF) -> UTF-16 ビッグエンディアン"), std::string::npos);
            EXPECT_NE(help.out.find("非 ASCII 文字 16 文字につき 1 個まで認め、それぞれ ? として読みます"), std::string::npos);
            EXPECT_EQ(format.err, "korvane-convert: --format には csv、tab、quoted、quoted-tab、auto のいずれかを指定してください "
                                  "('xls' は指定できません)\n" + help.out);
            EXPECT_EQ(none.err, "korvane-convert: INPUT が指定されていません\n" + help.out);
        } else {
            EXPECT_EQ(help.out, korvane::cli::kUsage);
            EXPECT_EQ(format.err, std::string("korvane-convert: --format takes csv, tab, quoted, quoted-tab or auto, not 'xls'\n") +
                                      korvane::cli::kUsage);
            EXPECT_EQ(none.err, std::string("korvane-convert: no INPUT given\n") + korvane::cli::kUsage);
        }
    }
}

// The two rules of detect that the help once left out, in English.
TEST(Language, EnglishHelpGivesEveryRuleOfDetect) {
    const std::string help = korvane::cli::kUsage;
    EXPECT_NE(help.find("UTF-16BE mark (FE FF) -> UTF-16 big endian"), std::string::npos);
    EXPECT_NE(help.find("stray bytes, at most one for every\n               16 non-ASCII characters, each read as ?"),
              std::string::npos);
}

// A value the user gave goes into the Japanese reason as it is, whatever it holds.
TEST(Language, ValuesGoIntoTheTranslatedReasonAsGiven) {
    const std::vector<std::string> japanese = {"LC_ALL=C.UTF-8", "LANGUAGE=ja"};
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--charset", "%s%n%%"}, "--charset には ansi、unicode、auto、utf8、detect のいずれかを指定してください ('%s%n%%' は指定できません)"},
        {{"--bogus=%d", "a.csv"}, "'--bogus=%d' は不明なオプションです"},
        {{"--output", "", "a.csv"}, "--output にはファイル名を指定してください"},
        {{"-j", "1000", "-d", "out", "a.csv"}, "-j には 1 から 999 までの数を指定してください ('1000' は指定できません)"},
        {{"a.csv", "b.csv"}, "複数の INPUT を変換するには -d DIR を指定してください"},
    };
    for (const auto& c : cases) {
        const ConverterRun r = RunWith(japanese, c.args);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("korvane-convert: ") + c.reason);
    }
}
