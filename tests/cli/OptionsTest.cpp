// korvane-convert's command line: what each option sets, the defaults, help and version, and every usage error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/PathClash.h"
#include "support/TestUtil.h"

using namespace korvane;
using korvane::cli::CommandAction;
using korvane::cli::CommandLine;
using korvane::cli::Options;
using korvane::cli::ParseArguments;

namespace {

using Arguments = std::vector<std::string>;

// Every field of the options on one line each, so that a failing case shows what differs.
std::string Describe(const Options& o) {
    // Both EachOptionSetsItsField and InputsDashesAndBatches compare the strings built here, not
    // the structures, so a field that is left out of this text is not compared by them. A new
    // option needs its field printed here before its row can fail.
    const ConvertRequest& r = o.request;
    const TableFormat& t = r.table;
    std::ostringstream s;
    // Enumerators are cast to int and bools print as 0 or 1, so a mismatch shows numbers to look
    // up in the enum. The three html5 flags stand side by side: header and fragment set without
    // raw read as 101.
    s << "inputPath=" << r.inputPath << "\noutputPath=" << r.outputPath << "\nformat=" << static_cast<int>(r.format)
      << "\ncharset=" << static_cast<int>(r.charset) << "\ncharsetGiven=" << r.charsetGiven
      << "\npageCharset=" << static_cast<int>(r.pageCharset) << "\nescape=" << r.escape
      << "\npipeWaitSeconds=" << r.pipeWaitSeconds << "\ntable=" << t.PageBgColor
      << ' ' << t.BorderSize << ' ' << t.LightBorderColor << ' ' << t.DarkBorderColor << ' ' << t.TableBgColor << ' '
      << static_cast<int>(t.TableAlign) << ' ' << t.CellPadding << ' ' << t.CellSpacing << ' ' << t.CollapseBorders
      << "\npage=" << static_cast<int>(r.page) << "\nhtml5=" << r.html5.lang << '|' << r.html5.title << '|'
      << r.html5.caption << '|' << r.html5.header << r.html5.raw << r.html5.fragment
      << "\nstylesheetPath=" << o.stylesheetPath
      << "\noutputDir=" << o.outputDir << "\njobs=" << o.jobs << "\ninputs=";
    // The brackets keep an empty INPUT visible: a list holding one empty name prints [], while an
    // empty list prints nothing.
    for (const std::string& input : o.inputs) s << '[' << input << ']';
    return s.str();
}

// One INPUT converted to standard output with nothing else given: what every case below changes.
Options Defaults(const std::string& input = "a.csv") {
    // Whatever is not set here keeps the value Options gives itself, so the expectations of the
    // table tests follow those defaults instead of fixing them.
    Options o;
    // A single INPUT is held twice, in inputs and in request.inputPath, and both have to be set
    // for the comparison to match. The batch rows clear the second one.
    o.inputs = {input};
    o.request.inputPath = input;
    return o;
}

// The values are written out as literals on purpose. The table tests start from the same Options
// defaults as their expectation, so a changed default could shift both sides together and go
// unnoticed there.
TEST(Options, DefaultsAreTheWindowsPageOnStandardOutput) {
    const CommandLine line = ParseArguments({"a.csv"});
    ASSERT_EQ(line.action, CommandAction::Convert);
    const ConvertRequest& r = line.options.request;
    EXPECT_EQ(r.inputPath, "a.csv");
    // An empty outputPath stands for standard output; the row for -o - expects the same empty
    // value.
    EXPECT_EQ(r.outputPath, "");
    EXPECT_EQ(r.format, InputFormat::Csv);
    EXPECT_EQ(r.charset, Charset::Ansi);
    // The charset is Ansi both when nothing is given and after --charset ansi. This flag is what
    // tells the two apart.
    EXPECT_FALSE(r.charsetGiven);
    EXPECT_EQ(r.table, TableFormat::Defaults());
    EXPECT_EQ(r.pageCharset, PageCharset::ShiftJis);
    EXPECT_FALSE(r.escape);
    EXPECT_FALSE(line.options.Batch());
    // Zero means that no -j was given. It cannot come from the command line, since -j takes 1 to
    // 999 and refuses 0.
    EXPECT_EQ(line.options.jobs, 0);
}

// What --page html5 changes in Defaults() by itself.
void Html5Defaults(Options& o) {
    // The page charset and the escape flag are left alone: --page html5 by itself keeps
    // pageCharset at ShiftJis in the request, and Utf8 appears there when --page-charset utf8 is
    // written out.
    o.request.page = PageKind::Html5;
    o.request.format = InputFormat::Auto;
    o.request.charset = Charset::Detect;
    // The flag becomes true although the user wrote no --charset, so after --page html5 it does
    // not show that the option was typed.
    o.request.charsetGiven = true;
    o.request.html5.header = true;
}

// Each case: the arguments and how the options differ from Defaults().
struct Accepted {
    // Goes into SCOPED_TRACE, so a failing row is named in the output.
    const char* what;
    Arguments arguments;
    // Receives a fresh Defaults() and edits it into the expected result. An empty body states that
    // the arguments change nothing, and a plain function such as Html5Defaults fits as well as a
    // lambda.
    std::function<void(Options&)> expect;
};

// The whole of the options is compared for every row, so an option that sets its own field but
// also disturbs another one fails too.
TEST(Options, EachOptionSetsItsField) {
    // Where an option is repeated, the rows expect the last one to count: --format tab followed by
    // --format quoted leaves Quoted.
    const Accepted cases[] = {
        {"-o", {"-o", "p.html", "a.csv"}, [](Options& o) { o.request.outputPath = "p.html"; }},
        {"--output", {"a.csv", "--output", "p.html"}, [](Options& o) { o.request.outputPath = "p.html"; }},
        {"-o - is standard output", {"-o", "-", "a.csv"}, [](Options&) {}},
        {"an option's value may begin with a dash", {"-o", "-x", "a.csv"},
         [](Options& o) { o.request.outputPath = "-x"; }},
        {"--format tab", {"--format", "tab", "a.csv"}, [](Options& o) { o.request.format = InputFormat::Tab; }},
        {"--format quoted", {"--format", "quoted", "a.csv"},
         [](Options& o) { o.request.format = InputFormat::Quoted; }},
        {"--format csv", {"--format", "csv", "a.csv"}, [](Options&) {}},
        {"the last --format counts", {"--format", "tab", "--format", "quoted", "a.csv"},
         [](Options& o) { o.request.format = InputFormat::Quoted; }},
        {"--charset ansi is given", {"--charset", "ansi", "a.csv"}, [](Options& o) { o.request.charsetGiven = true; }},
        {"--charset unicode", {"--charset", "unicode", "a.csv"},
         [](Options& o) { o.request.charset = Charset::Unicode; o.request.charsetGiven = true; }},
        {"--charset auto", {"--charset", "auto", "a.csv"},
         [](Options& o) { o.request.charset = Charset::Auto; o.request.charsetGiven = true; }},
        {"--charset utf8", {"--charset", "utf8", "a.csv"},
         [](Options& o) { o.request.charset = Charset::Utf8; o.request.charsetGiven = true; }},
        {"--charset detect", {"--charset", "detect", "a.csv"},
         [](Options& o) { o.request.charset = Charset::Detect; o.request.charsetGiven = true; }},
        {"colours as written", {"--page-bg", "#abcdef", "--light-border", "#ABCDEF", "--dark-border", "#012345",
                                "--table-bg", "#6789aB", "a.csv"},
         [](Options& o) {
             // Colours stay text in the letter case they were typed in; nothing is folded to upper
             // or lower case.
             o.request.table.PageBgColor = "#abcdef";
             o.request.table.LightBorderColor = "#ABCDEF";
             o.request.table.DarkBorderColor = "#012345";
             o.request.table.TableBgColor = "#6789aB";
         }},
        {"sizes as written, 0 and 30 included", {"--border", "0", "--padding", "30", "--spacing", "07", "a.csv"},
         [](Options& o) {
             // Sizes are kept as the digits typed, so 07 stays "07". The job count differs: it is
             // turned into a number, and 007 becomes 7.
             o.request.table.BorderSize = "0";
             o.request.table.CellPadding = "30";
             o.request.table.CellSpacing = "07";
         }},
        {"--align right", {"--align", "right", "a.csv"},
         [](Options& o) { o.request.table.TableAlign = TableAlignment::Right; }},
        {"--align left", {"--align", "left", "a.csv"},
         [](Options& o) { o.request.table.TableAlign = TableAlignment::Left; }},
        {"--align center", {"--align", "center", "a.csv"},
         [](Options& o) { o.request.table.TableAlign = TableAlignment::Center; }},
        {"--collapse", {"--collapse", "a.csv"}, [](Options& o) { o.request.table.CollapseBorders = true; }},
        {"--page-charset utf8", {"--page-charset", "utf8", "a.csv"},
         [](Options& o) { o.request.pageCharset = PageCharset::Utf8; }},
        {"--page-charset sjis", {"--page-charset", "sjis", "a.csv"}, [](Options&) {}},
        {"--escape", {"--escape", "a.csv"}, [](Options& o) { o.request.escape = true; }},
        {"--pipe-wait", {"--pipe-wait", "0", "a.csv"}, [](Options& o) { o.request.pipeWaitSeconds = 0; }},
        {"-j without -d is read and has nothing to do", {"-j", "4", "a.csv"}, [](Options& o) { o.jobs = 4; }},
        {"--page classic", {"--page", "classic", "a.csv"}, [](Options&) {}},
        {"--page html5 and its options", {"--header", "--caption", "表 1", "--title", "-t", "--lang", "en-US", "--raw",
                                          "--fragment", "--stylesheet", "t.css", "--page", "html5", "a.csv"},
         [](Options& o) {
             // In this row the html5 options stand before --page html5 and are still accepted.
             // Whether they fit the page can therefore be judged only once the whole command line
             // has been read.
             Html5Defaults(o);
             // The positions are lang, title, caption and then the three flags. The title "-t"
             // shows that a value beginning with a dash is taken as the value and not as an
             // option.
             o.request.html5 = {"en-US", "-t", "表 1", true, true, true};
             o.stylesheetPath = "t.css";
         }},
        {"html5 takes --page-charset utf8 and --escape, its own defaults",
         {"--page", "html5", "--page-charset", "utf8", "--escape", "--lang", "x-abcdefgh-1", "a.csv"},
         [](Options& o) {
             Html5Defaults(o);
             o.request.pageCharset = PageCharset::Utf8;
             o.request.escape = true;
             // This tag sits on the edge of what --lang takes: a part of eight letters passes,
             // while the nine letters of ja-abcdefghi are refused, and a digit may begin a later
             // part but not the first, as 1ja shows.
             o.request.html5.lang = "x-abcdefgh-1";
         }},
        {"sjis then utf8: the last counts", {"--page-charset", "sjis", "--page-charset", "utf8", "--page", "html5", "a.csv"},
         [](Options& o) {
             Html5Defaults(o);
             // The earlier sjis does no harm because the last value is the one checked against
             // html5. Had sjis come last, the line would be refused.
             o.request.pageCharset = PageCharset::Utf8;
         }},
        {"--page html5 alone reads any export: detect, auto, a head row", {"--page", "html5", "a.csv"}, Html5Defaults},
        {"--no-header", {"--page", "html5", "--no-header", "a.csv"},
         [](Options& o) {
             Html5Defaults(o);
             // Overrides the header that --page html5 turns on by itself.
             o.request.html5.header = false;
         }},
        {"the last of --no-header and --header counts", {"--no-header", "--header", "--page", "html5", "a.csv"},
         Html5Defaults},
        {"--charset and --format given win", {"--page", "html5", "--charset", "ansi", "--format", "csv", "a.csv"},
         [](Options& o) {
             Html5Defaults(o);
             // charsetGiven needs no line of its own here, because Html5Defaults has already made
             // it true.
             o.request.charset = Charset::Ansi;
             o.request.format = InputFormat::Csv;
         }},
        {"--format auto on the classic page", {"--format", "auto", "a.csv"},
         [](Options& o) { o.request.format = InputFormat::Auto; }},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = ParseArguments(c.arguments);
        // ASSERT leaves the test at the first row that is refused, so later rows do not run; the
        // parser's reason is printed to show why.
        ASSERT_EQ(line.action, CommandAction::Convert) << line.error;
        Options expected = Defaults();
        c.expect(expected);
        EXPECT_EQ(Describe(line.options), Describe(expected));
    }
}

// Covers how INPUTs are told from options and what -d changes in the request. The rows without -d
// that use another name replace the expectation as a whole, so that inputs and inputPath stay in
// step.
TEST(Options, InputsDashesAndBatches) {
    const Accepted cases[] = {
        {"- is standard input", {"-"}, [](Options& o) { o = Defaults("-"); }},
        {"an empty argument is an INPUT", {""}, [](Options& o) { o = Defaults(""); }},
        {"after -- everything is an INPUT", {"--", "--help"}, [](Options& o) { o = Defaults("--help"); }},
        {"a second -- is an INPUT", {"--", "--"}, [](Options& o) { o = Defaults("--"); }},
        {"options after the INPUT", {"a.csv", "--escape"}, [](Options& o) { o.request.escape = true; }},
        {"-d: no single INPUT, jobs not given", {"-d", "out", "a.csv", "b.csv"},
         [](Options& o) {
             // In a batch no single file can stand in the request, so inputPath is empty and the
             // names are found in inputs alone.
             o.request.inputPath.clear();
             o.outputDir = "out";
             // With -d and no --pipe-wait the wait is 30 seconds. The rows without -d leave the
             // field at its Options default, so every batch row has to state it.
             o.request.pipeWaitSeconds = 30;
             o.inputs = {"a.csv", "b.csv"};
         }},
        {"--output-dir with one INPUT", {"--output-dir", "out", "a.csv"},
         [](Options& o) {
             // One INPUT with -d still counts as a batch, so inputPath is cleared here too, while
             // inputs keeps the a.csv that Defaults() put there.
             o.request.inputPath.clear();
             o.outputDir = "out";
             o.request.pipeWaitSeconds = 30;
         }},
        {"-d with INPUTs after --", {"-d", "out", "--", "-a.csv", "-d"},
         [](Options& o) {
             o.request.inputPath.clear();
             o.outputDir = "out";
             o.request.pipeWaitSeconds = 30;
             // The last -d follows --, so it is the name of a file and not a second, incomplete
             // option.
             o.inputs = {"-a.csv", "-d"};
         }},
        {"-j N", {"-d", "out", "-j", "1", "a.csv"},
         [](Options& o) {
             o.request.inputPath.clear();
             o.outputDir = "out";
             o.request.pipeWaitSeconds = 30;
             o.jobs = 1;
         }},
        {"-jN", {"-d", "out", "-j999", "a.csv"},
         [](Options& o) {
             o.request.inputPath.clear();
             o.outputDir = "out";
             o.request.pipeWaitSeconds = 30;
             // The largest count allowed, written without a space after -j; the same form with
             // 1000 is a usage error.
             o.jobs = 999;
         }},
        {"--jobs N with leading zeros", {"--jobs", "007", "-d", "out", "a.csv"},
         [](Options& o) {
             o.request.inputPath.clear();
             o.outputDir = "out";
             o.request.pipeWaitSeconds = 30;
             // Leading zeros are dropped when the number is read, but not without limit:
             // 0000000001 is refused although its value is 1.
             o.jobs = 7;
         }},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = ParseArguments(c.arguments);
        ASSERT_EQ(line.action, CommandAction::Convert) << line.error;
        Options expected = Defaults();
        c.expect(expected);
        EXPECT_EQ(Describe(line.options), Describe(expected));
        // The folder decides whether this is a batch, not the number of INPUTs.
        EXPECT_EQ(line.options.Batch(), !expected.outputDir.empty());
    }
}

// Read from left to right: whichever of help, version and a fault comes first decides.
TEST(Options, HelpAndVersionComeFirstUnlessAFaultIsBeforeThem) {
    // Faults that concern the line as a whole wait until the end of it. Two INPUTs without -d, or
    // -d together with -o, therefore do not stop a later -h or --version, whereas an unknown
    // option or a bad value before it does.
    const struct {
        Arguments arguments;
        CommandAction action;
    } cases[] = {
        {{"--help"}, CommandAction::ShowHelp},
        {{"-h"}, CommandAction::ShowHelp},
        {{"a.csv", "b.csv", "-h"}, CommandAction::ShowHelp},
        {{"--help", "--bogus"}, CommandAction::ShowHelp},
        {{"--help", "--version"}, CommandAction::ShowHelp},
        {{"--version"}, CommandAction::ShowVersion},
        {{"--version", "--help"}, CommandAction::ShowVersion},
        {{"-d", "out", "-o", "x", "--version"}, CommandAction::ShowVersion},
        {{"--bogus", "--help"}, CommandAction::UsageError},
        {{"--format", "xls", "--version"}, CommandAction::UsageError},
        {{"-o", "--help"}, CommandAction::UsageError},  // --help is -o's value; then no INPUT
        {{"--", "--help"}, CommandAction::Convert},
    };
    for (const auto& c : cases) {
        std::string args;
        for (const std::string& a : c.arguments) args += a + " ";
        // Only the action is checked here; the texts of the errors are checked in
        // EveryUsageErrorSaysWhy.
        EXPECT_EQ(ParseArguments(c.arguments).action, c.action) << args;
    }
}

// The texts are compared word for word, so rewording a message in the parser means changing its
// row here, and the English reasons that LanguageTest expects as well.
TEST(Options, EveryUsageErrorSaysWhy) {
    const struct {
        // Some faults depend on an option having been given, not on its value. -o - leaves the
        // same empty outputPath as no -o, yet it clashes with -d; and sjis is the default page
        // charset, yet writing it out with --page html5 is refused.
        Arguments arguments;
        // A missing value is reported under the name typed, as in "--jobs needs a number", but a
        // bad number is reported under -j even after --jobs. In -jobs the letters after -j are its
        // value, hence 'obs' in the message.
        const char* error;
    } cases[] = {
        {{}, "no INPUT given"},
        {{"--escape"}, "no INPUT given"},
        {{"--"}, "no INPUT given"},
        {{"a.csv", "b.csv"}, "several INPUTs need -d DIR"},
        {{"-o"}, "-o needs a file name"},
        {{"--output", "", "a.csv"}, "--output needs a file name"},
        {{"-d"}, "-d needs a folder"},
        {{"--output-dir", "", "a.csv"}, "--output-dir needs a folder"},
        {{"-d", "out", "-o", "x.html", "a.csv"}, "-o and -d cannot be used together"},
        {{"-o", "-", "-d", "out", "a.csv"}, "-o and -d cannot be used together"},
        {{"-d", "out", "a.csv", "-"}, "standard input (-) cannot be converted with -d"},
        {{"-j"}, "-j needs a number"},
        {{"--jobs"}, "--jobs needs a number"},
        {{"--pipe-wait", "-1", "a.csv"}, "--pipe-wait takes a number of seconds of 0 to 86400"},
        {{"-j", "0", "-d", "out", "a.csv"}, "-j takes a number of 1 to 999, not '0'"},
        {{"-j1000", "-d", "out", "a.csv"}, "-j takes a number of 1 to 999, not '1000'"},
        {{"--jobs", "x", "a.csv"}, "-j takes a number of 1 to 999, not 'x'"},
        {{"--jobs", "", "a.csv"}, "-j takes a number of 1 to 999, not ''"},
        {{"-j", "-4", "a.csv"}, "-j takes a number of 1 to 999, not '-4'"},
        {{"-jobs", "4", "a.csv"}, "-j takes a number of 1 to 999, not 'obs'"},
        {{"-j", "0000000001", "a.csv"}, "-j takes a number of 1 to 999, not '0000000001'"},
        {{"--format"}, "--format needs csv, tab, quoted, quoted-tab or auto"},
        {{"--format", "xls", "a.csv"}, "--format takes csv, tab, quoted, quoted-tab or auto, not 'xls'"},
        {{"--format", "CSV", "a.csv"}, "--format takes csv, tab, quoted, quoted-tab or auto, not 'CSV'"},
        {{"--charset"}, "--charset needs ansi, unicode, auto, utf8 or detect"},
        {{"--charset", "latin1", "a.csv"}, "--charset takes ansi, unicode, auto, utf8 or detect, not 'latin1'"},
        {{"--page-bg"}, "--page-bg takes a colour written as #RRGGBB"},
        {{"--page-bg", "red", "a.csv"}, "--page-bg takes a colour written as #RRGGBB"},
        {{"--light-border", "#12345", "a.csv"}, "--light-border takes a colour written as #RRGGBB"},
        {{"--dark-border", "#1234567", "a.csv"}, "--dark-border takes a colour written as #RRGGBB"},
        {{"--table-bg", "#12345g", "a.csv"}, "--table-bg takes a colour written as #RRGGBB"},
        {{"--border"}, "--border takes decimal digits of value 0 to 30"},
        {{"--border", "31", "a.csv"}, "--border takes decimal digits of value 0 to 30"},
        {{"--padding", "-1", "a.csv"}, "--padding takes decimal digits of value 0 to 30"},
        {{"--spacing", "1x", "a.csv"}, "--spacing takes decimal digits of value 0 to 30"},
        {{"--border", "", "a.csv"}, "--border takes decimal digits of value 0 to 30"},
        {{"--border", "+1", "a.csv"}, "--border takes decimal digits of value 0 to 30"},
        {{"--align"}, "--align needs right, left or center"},
        {{"--align", "top", "a.csv"}, "--align takes right, left or center, not 'top'"},
        {{"--page-charset"}, "--page-charset needs sjis or utf8"},
        {{"--page-charset", "latin1", "a.csv"}, "--page-charset takes sjis or utf8, not 'latin1'"},
        {{"--bogus", "a.csv"}, "unknown option '--bogus'"},
        {{"--output=p.html", "a.csv"}, "unknown option '--output=p.html'"},
        {{"-x", "a.csv"}, "unknown option '-x'"},
        {{"-oa.html", "a.csv"}, "unknown option '-oa.html'"},
        {{"---", "a.csv"}, "unknown option '---'"},
        {{"--page"}, "--page needs classic or html5"},
        {{"--page", "html", "a.csv"}, "--page takes classic or html5, not 'html'"},
        {{"--page", "html5", "--page-charset", "sjis", "a.csv"},
         "--page html5 writes UTF-8 only: --page-charset sjis cannot be used with it"},
        {{"--page-charset", "sjis", "--page", "html5", "a.csv"},
         "--page html5 writes UTF-8 only: --page-charset sjis cannot be used with it"},
        {{"--page", "html5", "--raw", "--escape", "a.csv"}, "--raw and --escape cannot be used together"},
        // The options of the html5 page alone name the first one given.
        {{"--caption", "x", "--header", "a.csv"}, "--caption needs --page html5"},
        {{"--page", "classic", "--header", "a.csv"}, "--header needs --page html5"},
        {{"--raw", "a.csv"}, "--raw needs --page html5"},
        {{"--fragment", "a.csv"}, "--fragment needs --page html5"},
        {{"--title", "t", "a.csv"}, "--title needs --page html5"},
        {{"--lang", "en", "a.csv"}, "--lang needs --page html5"},
        {{"--stylesheet", "t.css", "a.csv"}, "--stylesheet needs --page html5"},
        {{"--no-header", "a.csv"}, "--no-header needs --page html5"},
        {{"--page", "html5", "--caption"}, "--caption needs a text"},
        {{"--page", "html5", "--title", "", "a.csv"}, "--title needs a text"},
        {{"--page", "html5", "--title", " ", "a.csv"}, "--title needs a text"},
        {{"--page", "html5", "--title", " \t\r\n", "a.csv"}, "--title needs a text"},
        {{"--page", "html5", "--stylesheet", "-", "a.csv"}, "--stylesheet needs a file name"},
        {{"--page", "html5", "--stylesheet"}, "--stylesheet needs a file name"},
        {{"--lang"}, "--lang takes a language tag such as ja or en-US"},
        {{"--lang", "", "a.csv"}, "--lang takes a language tag such as ja or en-US"},
        {{"--lang", "ja\" onload=\"x", "a.csv"}, "--lang takes a language tag such as ja or en-US"},
        {{"--lang", "ja--JP", "a.csv"}, "--lang takes a language tag such as ja or en-US"},
        {{"--lang", "1ja", "a.csv"}, "--lang takes a language tag such as ja or en-US"},
        {{"--lang", "en-", "a.csv"}, "--lang takes a language tag such as ja or en-US"},
        {{"--lang", "ja-abcdefghi", "a.csv"}, "--lang takes a language tag such as ja or en-US"},
        // The first fault decides, even where an INPUT is missing as well.
        {{"--format", "xls", "--bogus"}, "--format takes csv, tab, quoted, quoted-tab or auto, not 'xls'"},
    };
    for (const auto& c : cases) {
        std::string args;
        // Brackets rather than spaces, because several rows hold empty or blank arguments that
        // would otherwise vanish from the failure message.
        for (const std::string& a : c.arguments) args += "[" + a + "]";
        const CommandLine line = ParseArguments(c.arguments);
        // EXPECT lets the loop go on, so one run shows every row that has gone wrong.
        EXPECT_EQ(line.action, CommandAction::UsageError) << args;
        EXPECT_EQ(line.error, c.error) << args;
    }
}

// A style sheet may be written over no INPUT and over no page: the same name, another name of
// the same file (a hard link, a symbolic link, standard input's or output's file) or a name
// that will become the page. Anything else is no clash.
TEST(Options, StyleSheetThatIsAnInputOrThePageIsRefused) {
    korvane::test::TempDir d;
    const std::string in = d.File("in.csv", "a\n");
    const std::string other = d.File("other.csv", "b\n");
    // A hard link is an equal second name with nothing to resolve, so comparing paths cannot
    // reveal it; the identity of the file itself has to be compared.
    ASSERT_EQ(::link(in.c_str(), (d / "hard.csv").c_str()), 0);
    std::filesystem::create_symlink(in, d / "soft.css");
    // The target does not exist, so there is no file to compare. The clash shows only by following
    // the link to the name at which the page will be created.
    std::filesystem::create_symlink(d / "not-yet.html", d / "dangling.css");
    // The folder has to exist, since the system resolves sub/../in.csv by way of sub and would not
    // find the file without it.
    std::filesystem::create_directory(d / "sub");
    // On Linux this path opens whatever the process has as standard input, which makes it another
    // name for the INPUT "-".
    const std::string stdinDevice = "/proc/self/fd/0";
    const struct {
        Arguments arguments;
        // A std::string and not a literal, because the messages contain paths of the temporary
        // folder that are known only at run time. This test does not create the out folder, so
        // pages such as out/in.html, made from in.csv, are recognised by name before they exist.
        std::string error;  // empty: no clash
    } cases[] = {
        {{"--stylesheet", in, in}, "--stylesheet " + in + " is the INPUT " + in + ": it would be written over"},
        {{"--stylesheet", d / "sub/../in.csv", in},
         "--stylesheet " + (d / "sub/../in.csv") + " is the INPUT " + in + ": it would be written over"},
        {{"--stylesheet", d / "hard.csv", in}, "--stylesheet " + (d / "hard.csv") + " is the INPUT " + in + ": it would be written over"},
        {{"--stylesheet", d / "soft.css", in}, "--stylesheet " + (d / "soft.css") + " is the INPUT " + in + ": it would be written over"},
        {{"--stylesheet", in, "-d", d / "out", other, in},
         "--stylesheet " + in + " is the INPUT " + in + ": it would be written over"},
        {{"--stylesheet", stdinDevice, "-"}, "--stylesheet " + stdinDevice + " is the INPUT -: it would be written over"},
        {{"--stylesheet", d / "p.html", "-o", d / "p.html", in}, "--stylesheet " + (d / "p.html") + " is the page " + (d / "p.html")},
        {{"--stylesheet", d / "dangling.css", "-o", d / "sub/../not-yet.html", in},
         "--stylesheet " + (d / "dangling.css") + " is the page " + (d / "sub/../not-yet.html")},
        {{"--stylesheet", d / "soft.css", "-o", in, other}, "--stylesheet " + (d / "soft.css") + " is the page " + in},
        {{"--stylesheet", "/dev/stdout", in}, "--stylesheet /dev/stdout is standard output, where the page goes"},
        {{"--stylesheet", "/dev/stdout", "-o", "-", in}, "--stylesheet /dev/stdout is standard output, where the page goes"},
        {{"--stylesheet", d / "out/in.html", "-d", d / "out", other, in},
         "--stylesheet " + (d / "out/in.html") + " is the page " + (d / "out/in.html") + " of INPUT " + in},
        {{"--stylesheet", d / "out/../out/other.html", "-d", d / "out/", other},
         "--stylesheet " + (d / "out/../out/other.html") + " is the page " + (d / "out/other.html") + " of INPUT " + other},
        // No clash: another file, a page elsewhere, standard output when the page has a file.
        {{"--stylesheet", d / "t.css", in}, ""},
        {{"--stylesheet", d / "t.css", "-o", d / "p.html", in}, ""},
        {{"--stylesheet", "/dev/stdout", "-o", d / "p.html", in}, ""},
        {{"--stylesheet", d / "out/t.css", "-d", d / "out", other, in}, ""},
        {{"--stylesheet", d / "in.css", "-"}, ""},
    };
    for (const auto& c : cases) {
        std::string args;
        for (const std::string& a : c.arguments) args += "[" + a + "]";
        // --stylesheet is refused without --page html5, so the pair is put before the arguments of
        // every row.
        Arguments arguments = {"--page", "html5"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine line = ParseArguments(arguments);
        // The parser accepts these lines even where the style sheet clashes. The clash is found by
        // a separate call, which has to come after parsing and before anything is written.
        ASSERT_EQ(line.action, CommandAction::Convert) << args << line.error;
        const std::optional<korvane::cli::UsageFault> clash = korvane::cli::StylesheetClash(line.options);
        // No value means no clash, which is compared as the empty string; otherwise the reason's
        // text and values are joined first.
        EXPECT_EQ(clash ? korvane::cli::FillIn(clash->text, clash->values) : "", c.error) << args;
    }
}

// A reason is an English text with its values apart, so that it can be translated: filled in,
// it is the reason itself, and a value is copied as it is, whatever it holds.
TEST(Options, FillInPutsEachValueInItsPlace) {
    // Only %s and %% have a meaning in a text. A lone % and %d are copied as they stand, which
    // would not hold if the text went through printf.
    const struct {
        const char* text;
        // Values are used in order and are not searched for placeholders themselves: "value '%s'"
        // with the value "%s%s %% %n" keeps all of those signs. Too few or too many values are no
        // error.
        std::vector<std::string> values;
        const char* filled;
    } cases[] = {
        {"unknown option '%s'", {"--x"}, "unknown option '--x'"},
        {"%s takes %s", {"a", "b"}, "a takes b"},
        {"value '%s'", {"%s%s %% %n"}, "value '%s%s %% %n'"},
        {"100%% of %s", {"it"}, "100% of it"},
        {"%s and %s", {"one"}, "one and "},        // a value missing: nothing
        {"just text", {"unused"}, "just text"},    // a value too many: left out
        {"a lone % and %d stay", {"x"}, "a lone % and %d stay"},
        {"ends in %", {}, "ends in %"},
        {"", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::cli::FillIn(c.text, c.values), c.filled) << c.text;

    // Three kinds of fault: a bad value, an unknown option and an empty file name. The first two
    // carry %s inside what the user typed.
    for (const Arguments& args : {Arguments{"--format", "%s"}, Arguments{"--%s"}, Arguments{"-o", "", "a.csv"}}) {
        const CommandLine line = ParseArguments(args);
        ASSERT_EQ(line.action, CommandAction::UsageError);
        // The parser hands out each reason twice: in parts for translation, and filled in as
        // English. The two must not drift apart.
        EXPECT_EQ(korvane::cli::FillIn(line.fault.text, line.fault.values), line.error);
    }
    // Spelled out as a literal, because the comparison in the loop would also pass if both forms
    // of the reason were wrong in the same way.
    EXPECT_EQ(ParseArguments({"--format", "%s"}).error, "--format takes csv, tab, quoted, quoted-tab or auto, not '%s'");
}

}  // namespace
