// korvane-convert's command line: options and INPUTs into what to convert.
#include "cli/Options.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/Limits.h"
#include "core/page/PageWords.h"
#include "core/page/TableLayout.h"
#include "core/text/Blanks.h"

// Marks a text for the message catalogue (xgettext --keyword=N_); the program translates it
// where it is printed.
#define N_(text) text

namespace korvane::cli {

// The static_asserts below search this text at compile time, for numbers and for word lists, with
// the line breaks and indentation around them. Rewording or reflowing those places stops the build
// until the searched pieces are changed too. As the text is also the catalogue's key, an edit here
// needs the same edit in the translations' keys.
constexpr char kUsage[] = N_(
    "usage: korvane-convert [options] INPUT\n"
    "       korvane-convert [options] -d DIR INPUT...\n"
    "  -o, --output FILE          write the page to FILE (replaced atomically); default, or -:\n"
    "                             standard output\n"
    "  -d, --output-dir DIR       write the page of each INPUT to DIR/NAME.html, NAME being the\n"
    "                             INPUT's file name without its extension; a failed INPUT is\n"
    "                             reported with its name and the others go on (exit 1 if any failed);\n"
"                             DIR and its parents are created when missing, as mkdir -p does\n"
    "  -j, --jobs N               with -d, convert N INPUTs at once (default: the number of processors)\n"
    "  --format csv|tab|quoted|quoted-tab|auto  input format (default csv; auto with --page html5):\n"
    "      csv     every comma ends a field; blanks and one pair of double quotes around a field\n"
    "              are trimmed (the window's CSV)\n"
    "      tab     fields end at TAB and are kept as they are\n"
    "      quoted  RFC 4180: a field in double quotes may hold commas, line breaks and doubled\n"
    "              quotes; nothing is trimmed; a quote left open takes the rest of the file\n"
    "      quoted-tab  the quoted rules with TAB between fields: a spreadsheet's \"Unicode text\"\n"
    "              (with --charset detect) and its clipboard copy (INPUT -)\n"
    "      auto    quoted-tab or quoted, decided for each INPUT by its first lines: TAB-separated\n"
    "              outside quotes, or comma-separated\n"
    "  --charset ansi|unicode|auto|utf8|detect  how INPUT is read (default ansi; detect with\n"
    "                             --page html5):\n"
    "      ansi     Shift_JIS\n"
    "      unicode  UTF-16 little endian\n"
    "      auto     UTF-16 when it looks like it, else Shift_JIS (the window's AUTO)\n"
    "      utf8     UTF-8; on a Shift_JIS page a character Shift_JIS lacks (or has only a\n"
    "               look-alike for, as the yen sign) becomes a reference such as &#x20BB7;\n"
    "      detect   tested in this order: a UTF-16LE mark or the AUTO test -> unicode; a\n"
    "               UTF-16BE mark (FE FF) -> UTF-16 big endian; a UTF-8 mark, or UTF-8\n"
    "               holding non-ASCII characters -> utf8 (stray bytes, at most one for every\n"
    "               16 non-ASCII characters, each read as ?); else ansi\n"
    "  --page-bg COLOR --light-border COLOR --dark-border COLOR --table-bg COLOR\n"
    "                             COLOR is # and six hexadecimal digits\n"
    "  --border N --padding N --spacing N     N: decimal digits, value 0 to 30\n"
    "  --align right|left|center  (default center)\n"
    "  --collapse                 collapse adjacent borders\n"
    "  --page-charset sjis|utf8   the page's character set (default sjis, the window's page):\n"
    "      sjis     Shift_JIS; characters it lacks are references (utf8 input) or ? (UTF-16)\n"
    "      utf8     UTF-8, what web sites serve today: every character as itself, whatever\n"
    "               the input's charset; the limits count as for sjis\n"
    "  --escape                   write cells as text, & < > \" as references; use it for data\n"
    "                             you did not write yourself, so that no markup in it runs. Without\n"
    "                             it cells are copied in as they are, markup included (the window's)\n"
    "  --page classic|html5       the kind of page (default classic):\n"
    "      classic  the window's page, byte for byte: for the window's users and their files\n"
    "      html5    a page to publish: valid HTML5 in UTF-8, styled by CSS made of the look\n"
    "               values above, cells as text, line breaks in a cell kept; any spreadsheet\n"
    "               export read as it is (--charset detect, --format auto, a head row).\n"
    "               Numbers as Japanese office files write them (１２３, ￥1,200, 1,200円, △500,\n"
    "               50%) right-aligned in figures of one width, and so are the statistical\n"
    "               symbols (－ … x p r # *) and the head of a column of numbers; codes (0001,\n"
    "               060-0001, 03-1234-5678) left-aligned and never broken; \\ before a number in\n"
    "               Shift_JIS (Excel's yen) written as ¥; a date (令和6年4月1日, R6.4.1,\n"
    "               2024/4/1) marked for machines with <time datetime=\"2024-04-01\">\n"
    "  with --page html5 only:\n"
    "  --no-header                the first row is a body row like the others; without it, it is\n"
    "                             the table's head (<th scope=\"col\">), which stays in view while\n"
    "                             the table scrolls (--header says so too)\n"
    "  --caption TEXT             the table's caption\n"
    "  --title TEXT               the page's title (default: INPUT's name without its extension)\n"
    "  --lang TAG                 the page's language (default ja)\n"
    "  --raw                      copy cells in as markup, as the classic page does\n"
    "  --fragment                 write only the <table class=\"kv-table\"> element (its numbers\n"
    "                             have class=\"kv-num\", its codes class=\"kv-code\"), for a\n"
    "                             site's own page\n"
    "  --stylesheet FILE          also write the page's CSS to FILE (with --fragment, a page\n"
    "                             that links it shows the table as the full page does); it\n"
    "                             styles only the table and its box, never the site's page\n"
    "  --layout auto|none         recover the table's layout as offices lay it out (default\n"
    "                             auto): title rows (one filled cell) become the caption, the\n"
    "                             head's rows are found and their merged cells spanned, a units\n"
    "                             row goes into the head, notes rows (※, 注, 資料, 出典, 備考) at\n"
    "                             the end into the foot, empty rows and columns at the edges are\n"
    "                             dropped; the table scrolls in a box of its own. none: one head\n"
    "                             row (none with --no-header), every other row a body row, no box\n"
    "  --header-rows N            the head has N rows (0 to 8) instead of the rows found above\n"
    "                             the first row of numbers\n"
    "  --row-header               the first column heads its rows and stays in view sideways\n"
    "  --no-dark                  no dark variant for a system set to dark mode\n"
    "  --check                    check the table against the machine-readability rules of\n"
    "                             Japanese government data (rule IDs L1-02 to L3-08) and report on\n"
    "                             standard output what breaks them, as name:line:column: rule:\n"
    "                             message; the table is read as --page html5 reads it; without -o\n"
    "                             or -d no page is written (and several INPUTs may be given).\n"
    "                             Exit 1 when something was found\n"
    "  --check-level 1|2|3        report the rules of this level and below (default 3: all)\n"
    "  --check-format text|json   text (default; findings of one kind in one column are counted\n"
    "                             after the first 5) or one JSON object a line, every finding\n"
    "  --pipe-wait SECONDS        an INPUT that is a pipe or a device and gives nothing for this\n"
    "                             long (its writer not there yet included) fails; default: with -d\n"
    "                             30, else it is waited for as cat waits\n"
    "  --                         ends the options: every argument after it is an INPUT\n"
    "  -h, --help; --version\n"
    "INPUT - reads standard input: as the window's Import takes the clipboard's text, or in the\n"
    "--charset given (with --page html5, detect).\n"
    "For a spreadsheet's CSV export, whose fields holding commas are quoted:\n"
    "  CSV UTF-8:          korvane-convert --charset utf8 --format quoted -o list.html list.csv\n"
    "  CSV (Shift_JIS):    korvane-convert --format quoted -o list.html list.csv\n"
    "  a folder of either: korvane-convert --charset detect --format quoted -d pages exports/*.csv\n"
    "For a web site, any of Excel's exports (CSV, CSV UTF-8, Unicode text) as it is:\n"
    "  korvane-convert --page html5 -o sales.html sales.csv\n"
    "  a fragment for a content system, and its style sheet:\n"
    "  korvane-convert --page html5 --fragment --stylesheet table.css -o t.html t.csv\n"
    "  cells copied from a spreadsheet (here through xclip):\n"
    "  xclip -o -sel clip | korvane-convert --page html5 -o t.html -\n"
    "The window reads Shift_JIS and UTF-16 files; its Import command takes any text through the\n"
    "clipboard.\n");

namespace {

// The usage text is the message catalogue's key, so the numbers it tells of are written out in
// it; they are checked here against the values the program takes.
constexpr bool UsageSays(std::string_view before, int number, std::string_view after) {
    // Built without std::string, which not every compiler's library can make at compile time.
    char digits[10] = {};
    // The digits are stored lowest first, so 30 is kept as '0', '3'. Ten places hold any 32-bit
    // int that is not negative; a negative number must not be passed.
    std::size_t count = 0;
    // The body runs before the test so that 0 still gives one digit.
    do digits[count++] = static_cast<char>('0' + number % 10);
    while ((number /= 10) > 0);
    const std::string_view usage(kUsage);
    // Each place where `before` occurs is tried, since a short piece such as " to " stands in the
    // text many times and only one of them need be followed by the number.
    for (std::size_t at = usage.find(before); at != std::string_view::npos; at = usage.find(before, at + 1)) {
        std::size_t i = at + before.size();
        // k counts down from the highest digit: for 30 it compares '3', then '0', and reaches 0
        // when the whole number has matched.
        std::size_t k = count;
        while (k > 0 && i < usage.size() && usage[i] == digits[k - 1]) --k, ++i;
        // The text after the number must match as well; without it 3 would be found at the start
        // of 30.
        if (k == 0 && usage.substr(i).starts_with(after)) return true;
    }
    return false;
}
// Two searches, because the range has two numbers: the first finds "value 0 to", the second "30"
// at the end of the line before --align. Changing either limit without the usage text fails the
// build.
static_assert(UsageSays("N: decimal digits, value ", kMinBoxSize, " to") &&
              UsageSays(" to ", kMaxBoxSize, "\n  --align"));
// The searched piece runs over a line break and the next line's indentation, so the spaces here
// must equal those in the usage text.
static_assert(UsageSays("with -d\n                             ", kBatchPipeWaitSeconds, ", else"));
static_assert(UsageSays("the head has N rows (0 to ", kMaxHeaderRows, ") instead"));

// So are the words an option takes (see PageWords.h): after `option`, each word of `table`
// (`wordOf` an entry) in its order, apart by '|'.
template <typename Table, typename WordOf>
constexpr bool UsageListsWords(std::string_view option, const Table& table, WordOf wordOf) {
    // Walks the usage text and the table side by side, with `at` as the place reached in the text.
    // A word that is missing, extra or in another order on either side makes the result false.
    const std::string_view usage(kUsage);
    std::size_t at = usage.find(option);
    if (at == std::string_view::npos) return false;
    at += option.size();
    bool first = true;
    for (const auto& entry : table) {
        // The comparison also steps past the '|', so `at` is at the next word afterwards. The size
        // test comes first and keeps the index in range.
        if (!first && (at >= usage.size() || usage[at++] != '|')) return false;
        first = false;
        // Only a prefix is compared here; the '|' or the blank required next rejects a longer
        // word. Where the table has "quoted" and the text "quoted-tab", the '-' fails the match.
        if (!usage.substr(at).starts_with(wordOf(entry))) return false;
        at += wordOf(entry).size();
    }
    // The blank proves that the list ends here: a word the usage offers but the table lacks would
    // leave a '|' at this place.
    return at < usage.size() && usage[at] == ' ';
}
constexpr auto kWordOfEntry = [](const auto& entry) { return entry.word; };
// The line break and two blanks in front pick the option's own entry, not a mention in the
// examples. The blank at the end keeps "--page " from matching --page-bg or --page-charset.
static_assert(UsageListsWords("\n  --format ", kFormatWords, kWordOfEntry) &&
              UsageListsWords("\n  --charset ", kCharsetWords, kWordOfEntry) &&
              UsageListsWords("\n  --align ", kAlignmentWords, kWordOfEntry) &&
              UsageListsWords("\n  --page-charset ", kPageCharsetWords, kWordOfEntry) &&
              UsageListsWords("\n  --page ", kPageKinds, [](const PageKindEntry& kind) { return kind.name; }));

// The table format's field an option sets, as it is written.
struct FormatOption {
    std::string_view option;
    // A pointer to a string member, so that one branch of ParseArguments can store any of the
    // colours or sizes. A field of another type needs a branch of its own.
    std::string TableFormat::*field;
};

// A new row is enough to make ParseArguments accept another colour option; it still needs its
// place in the usage text, which no assertion checks for colours.
constexpr FormatOption kColors[] = {{"--page-bg", &TableFormat::PageBgColor},
                                    {"--light-border", &TableFormat::LightBorderColor},
                                    {"--dark-border", &TableFormat::DarkBorderColor},
                                    {"--table-bg", &TableFormat::TableBgColor}};
constexpr FormatOption kSizes[] = {{"--border", &TableFormat::BorderSize},
                                   {"--padding", &TableFormat::CellPadding},
                                   {"--spacing", &TableFormat::CellSpacing}};

// Looks for an exact match and gives null when there is none, which lets the callers use the
// result as their condition. The pointer leads into the constant tables above, so it stays valid.
template <std::size_t N>
const FormatOption* Find(std::string_view option, const FormatOption (&options)[N]) {
    for (const FormatOption& o : options) {
        if (o.option == option) return &o;
    }
    return nullptr;
}

// Decimal digits of value `low` to `high` (at most nine digits, so no overflow).
bool ParseNumber(std::string_view v, int low, int high, int& value) {
    // The length counts leading zeros too: "007" is accepted as 7, but ten digits are refused even
    // when their value is small. Signs and blanks are refused by the digit test below.
    if (v.empty() || v.size() > 9) return false;
    value = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // On a false result `value` may already have been overwritten, with part of the number or one
    // out of range, so callers must not use it then.
    return value >= low && value <= high;
}

// A language tag as written: subtags of 1 to 8 letters or digits joined by '-', the first of
// letters only.
bool IsLanguageTag(std::string_view v) {
    std::size_t subtag = 0;
    bool first = true;
    // Runs one step past the end so that the last subtag is checked by the same code as those
    // before a '-'. For "en-US" the checks happen at index 2 and at index 5, each with a length of
    // 2.
    for (std::size_t i = 0; i <= v.size(); ++i) {
        if (i == v.size() || v[i] == '-') {
            // A length of 0 means an empty tag, a '-' at either end, or two in a row, so "ja-" and
            // "en--US" are refused.
            if (subtag == 0 || subtag > 8) return false;
            subtag = 0;
            first = false;
            continue;
        }
        const char c = v[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Digits pass once the first subtag has ended: "es-419" is a tag, "4es" is not. Characters
        // outside ASCII are refused, as they fall in none of the ranges.
        if (!letter && (first || c < '0' || c > '9')) return false;
        ++subtag;
    }
    return true;
}

// A refusal for the reason `text` (marked for the message catalogue) with its values.
CommandLine Refused(const char* text, std::vector<std::string> values = {}) {
    CommandLine line;
    line.action = CommandAction::UsageError;
    // The untranslated text and its values are kept apart, so that the reason can be translated
    // before the values are filled in.
    line.fault = {text, std::move(values)};
    // `values` has been moved from by now, so the values are read from their new place in the
    // line.
    line.error = FillIn(text, line.fault.values);
    return line;
}

// The answer starts from a new CommandLine, so nothing parsed before --help or --version is
// carried along.
CommandLine Asked(CommandAction action) {
    CommandLine line;
    line.action = action;
    return line;
}

}  // namespace

// Works in two passes: the loop takes the arguments one by one and refuses a bad value at once,
// then the rules between options are checked. Keeping those rules out of the loop makes their
// outcome independent of order: --caption may come before the --page html5 it needs. The defaults
// of the html5 page are also filled in only after the loop, when it is known what the user gave.
CommandLine ParseArguments(const std::vector<std::string>& arguments) {
    CommandLine line;
    Options& options = line.options;
    ConvertRequest& request = options.request;
    // Set by "-o -" as well, which leaves outputPath empty; the path alone could not tell that
    // from no -o at all.
    bool haveOutput = false;
    bool sjisPageGiven = false;
    // Tells a --format the user wrote from the default, even when both name the same format, since
    // the html5 page replaces only the default.
    bool formatGiven = false;
    bool noHeader = false;  // --no-header, unless a later --header says otherwise
    std::string html5Only;  // the first option given that only the html5 page takes
    std::string checkOnly;  // the first option given that only the check takes
    // Needed because --check switches to the html5 page by itself, but must refuse a classic page
    // that was asked for.
    bool pageGiven = false;
    bool standardOutput = false;  // -o -
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // A lone "-" and an empty argument count as INPUTs, so the tests for them stand before
        // arg[0] is read. After "--" a name such as "-x.csv" is taken as a file.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            options.inputs.push_back(arg);
            continue;
        }
        // The option's value: the next argument, even one that begins with '-'.
        auto value = [&](std::string& out) {
            // With no argument left, `out` and `i` stay as they are and the caller refuses.
            // Otherwise the index moves on, so that the loop does not read the value as an option
            // or an INPUT.
            if (i + 1 >= arguments.size()) return false;
            out = arguments[++i];
            return true;
        };
        std::string v;
        int n = 0;
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            // Returns at once, so what follows is not looked at: "--help --bogus" shows the help,
            // whereas "--bogus --help" is refused for its first argument.
            return Asked(CommandAction::ShowHelp);
        } else if (arg == "--version") {
            return Asked(CommandAction::ShowVersion);
        } else if (arg == "-o" || arg == "--output") {
            if (!value(v) || v.empty()) return Refused(N_("%s needs a file name"), {arg});
            // "-" is standard output, as no -o at all.
            request.outputPath = v == "-" ? std::string() : v;
            haveOutput = true;
            // Follows the last -o given: after "-o - -o page.html" it is false again, as
            // outputPath then names the file.
            standardOutput = v == "-";
        } else if (arg == "-d" || arg == "--output-dir") {
            if (!value(v) || v.empty()) return Refused(N_("%s needs a folder"), {arg});
            options.outputDir = v;
        } else if (arg == "--jobs" || arg.starts_with("-j")) {
            // -j4 as well as -j 4.
            if (arg.size() > 2 && arg[1] == 'j') v = arg.substr(2);
            else if (!value(v)) return Refused(N_("%s needs a number"), {arg});
            // For "-j4" v is "4", cut from the argument itself. Any other word that starts with -j
            // comes here too: "-jobs" leaves "obs", which is refused as a number.
            if (!ParseNumber(v, 1, 999, n)) return Refused(N_("-j takes a number of 1 to 999, not '%s'"), {v});
            options.jobs = n;
        } else if (arg == "--format") {
            // The words in this refusal and in the next are written out by hand and no
            // static_assert covers them; a word added to kFormatWords must be added to both.
            if (!value(v)) return Refused(N_("--format needs csv, tab, quoted, quoted-tab or auto"));
            if (!Pick(v, kFormatWords, request.format))
                return Refused(N_("--format takes csv, tab, quoted, quoted-tab or auto, not '%s'"), {v});
            formatGiven = true;
        } else if (arg == "--charset") {
            if (!value(v)) return Refused(N_("--charset needs ansi, unicode, auto, utf8 or detect"));
            if (!Pick(v, kCharsetWords, request.charset))
                return Refused(N_("--charset takes ansi, unicode, auto, utf8 or detect, not '%s'"), {v});
            // Kept in the request rather than in a local flag, because it travels on with the
            // charset; the html5 page sets it below for its own default.
            request.charsetGiven = true;
        } else if (const FormatOption* color = Find(arg, kColors)) {
            // `value` must run first, since it fills the v that IsColorWord tests.
            if (!value(v) || !IsColorWord(v)) return Refused(N_("%s takes a colour written as #RRGGBB"), {arg});
            // `->` binds tighter than `.*`, so this is the table's member that color->field points
            // to.
            request.table.*color->field = v;
        } else if (const FormatOption* size = Find(arg, kSizes)) {
            // Kept as written ("07" stays "07"), as the format dialog keeps its fields.
            if (!value(v) || !ParseNumber(v, kMinBoxSize, kMaxBoxSize, n))
                return Refused(N_("%s takes decimal digits of value %s to %s"),
                               {arg, std::to_string(kMinBoxSize), std::to_string(kMaxBoxSize)});
            // The parsed n served only for the range check; the text itself is stored.
            request.table.*size->field = v;
        } else if (arg == "--align") {
            if (!value(v)) return Refused(N_("--align needs right, left or center"));
            if (!Pick(v, kAlignmentWords, request.table.TableAlign))
                return Refused(N_("--align takes right, left or center, not '%s'"), {v});
        } else if (arg == "--collapse") {
            request.table.CollapseBorders = true;
        } else if (arg == "--page-charset") {
            if (!value(v)) return Refused(N_("--page-charset needs sjis or utf8"));
            if (!Pick(v, kPageCharsetWords, request.pageCharset))
                return Refused(N_("--page-charset takes sjis or utf8, not '%s'"), {v});
            // Assigned rather than only set, so that the last --page-charset counts: sjis followed
            // by utf8 leaves no conflict with the html5 page.
            sjisPageGiven = request.pageCharset == PageCharset::ShiftJis;
        } else if (arg == "--page") {
            if (!value(v)) return Refused(N_("--page needs classic or html5"));
            // The words are the page kinds' names (see PageKinds.h).
            if (!PickPageKind(v, request.page)) return Refused(N_("--page takes classic or html5, not '%s'"), {v});
            pageGiven = true;
        } else if (arg == "--header" || arg == "--raw" || arg == "--fragment") {
            (arg == "--header" ? request.html5.header : arg == "--raw" ? request.html5.raw : request.html5.fragment) = true;
            // The later of the two options wins: "--no-header --header" keeps the head row,
            // "--header --no-header" makes it a body row.
            if (arg == "--header") noHeader = false;
            // Keeps the name for the refusal after the loop, should the page turn out not to take
            // such options. Only the first is kept, so the message names the option the user wrote
            // first.
            if (html5Only.empty()) html5Only = arg;
        } else if (arg == "--no-header") {
            noHeader = true;
            if (html5Only.empty()) html5Only = arg;
        } else if (arg == "--caption" || arg == "--title") {
            // A title of blanks only is no title (an HTML5 page's title must hold text).
            if (!value(v) || v.empty() || (arg == "--title" && TrimBlanks(v).empty()))
                return Refused(N_("%s needs a text"), {arg});
            (arg == "--caption" ? request.html5.caption : request.html5.title) = v;
            if (html5Only.empty()) html5Only = arg;
        } else if (arg == "--lang") {
            if (!value(v) || !IsLanguageTag(v)) return Refused(N_("--lang takes a language tag such as ja or en-US"));
            request.html5.lang = v;
            if (html5Only.empty()) html5Only = arg;
        } else if (arg == "--stylesheet") {
            // "-" is refused here, unlike with -o, so that it is not taken for a file of that
            // name.
            if (!value(v) || v.empty() || v == "-") return Refused(N_("--stylesheet needs a file name"));
            options.stylesheetPath = v;
            if (html5Only.empty()) html5Only = arg;
        } else if (arg == "--layout" || arg == "--header-rows" || arg == "--row-header" || arg == "--no-dark") {
            // The table's layout and the page for every screen (html5 only).
            if (arg == "--layout") {
                if (!value(v) || (v != "none" && v != "auto")) return Refused(N_("--layout takes auto or none"));
                request.html5.layout = v == "auto";
            } else if (arg == "--header-rows") {
                if (!value(v) || !ParseNumber(v, 0, kMaxHeaderRows, n))
                    return Refused(N_("--header-rows takes a number of 0 to %s"), {std::to_string(kMaxHeaderRows)});
                // 0 is a value of its own here, a table without head rows, and not a sign that the
                // option is absent.
                request.html5.headerRows = n;
            } else {
                (arg == "--row-header" ? request.html5.rowHeader : request.html5.dark) = arg == "--row-header";
            }
            // By now --row-header has turned rowHeader on, or --no-dark has turned dark off,
            // through the single comparison above. Whichever of the four options was given, it
            // needs the html5 page.
            if (html5Only.empty()) html5Only = arg;
        } else if (arg == "--check") {
            request.check = true;
        } else if (arg == "--check-level") {
            if (!value(v) || !ParseNumber(v, 1, 3, n)) return Refused(N_("--check-level takes 1, 2 or 3"));
            request.checkLevel = n;
            checkOnly = arg;
        } else if (arg == "--check-format") {
            if (!value(v) || (v != "text" && v != "json")) return Refused(N_("--check-format takes text or json"));
            options.checkJson = v == "json";
            checkOnly = arg;
        } else if (arg == "--escape") {
            request.escape = true;
        } else if (arg == "--pipe-wait") {
            if (!value(v) || !ParseNumber(v, 0, 86400, n)) return Refused(N_("--pipe-wait takes a number of seconds of 0 to 86400"));
            // 0 is kept as the user's choice: the batch default further down replaces only a
            // negative value.
            request.pipeWaitSeconds = n;
        } else {
            // Options are compared as whole words, so "--format=csv" and "-opage.html" end here
            // too; only -j takes its value in the same argument.
            return Refused(N_("unknown option '%s'"), {arg});
        }
    }
    // Must come before the page kind is looked up, because a check changes the page and the rules
    // below depend on it.
    if (request.check) {
        // The check reads the table as the HTML5 page does; its report takes standard output.
        if (pageGiven && request.page != PageKind::Html5)
            return Refused(N_("--check reads a table as --page html5 does: --page classic cannot be used with it"));
        // Only an explicit "-o -" is refused. With no -o at all the run writes no page, so nothing
        // competes with the report.
        if (standardOutput)
            return Refused(N_("--check writes its report to standard output: the page needs a file (-o FILE or -d DIR)"));
        // From here on a check is treated as an html5 page: options such as --header-rows are
        // accepted without --page html5, and the defaults for charset and format apply.
        request.page = PageKind::Html5;
        // With -o or -d the page is written besides the report; without them the run only checks,
        // which also permits several INPUTs below.
        request.checkOnly = !haveOutput && !options.Batch();
    } else if (!checkOnly.empty()) {
        return Refused(N_("%s needs --check"), {checkOnly});
    }
    const PageKindEntry& kind = PageKindOf(request.page);
    // Tests whether sjis was asked for, not the value in the request, so that a default page
    // charset does not make every html5 page fail.
    if (kind.utf8Only && sjisPageGiven) {
        return Refused(N_("--page html5 writes UTF-8 only: --page-charset sjis cannot be used with it"));
    }
    // The page kind's entry decides, not a comparison with one kind, so another kind that takes
    // these options would get the same defaults and rules.
    if (kind.takesHtml5Options) {
        // The two ask for opposite things, cells as markup and cells as text. On a page without
        // html5 options --raw is refused by itself further down.
        if (request.html5.raw && request.escape) return Refused(N_("--raw and --escape cannot be used together"));
        // The page for publishing reads any spreadsheet export without options: the charset and
        // the format are found per input, and the first row is the head. Standard input too is
        // read as --charset detect reads it, not as the clipboard's text.
        if (!formatGiven) request.format = InputFormat::Auto;
        // An explicit --charset is left alone, so "--page html5 --charset ansi" reads the input as
        // ansi.
        if (!request.charsetGiven) {
            request.charset = Charset::Detect;
            request.charsetGiven = true;
        }
        // Overwrites what --header stored in the loop: the head row is on unless --no-header was
        // the last of the two. For other page kinds the field is left alone.
        request.html5.header = !noHeader;
    } else if (!html5Only.empty()) {
        return Refused(N_("%s needs --page html5"), {html5Only});
    }
    // Comes after the rules between options, so a command line with both faults is refused for its
    // options first.
    if (options.inputs.empty()) return Refused(N_("no INPUT given"));
    if (options.Batch()) {
        // "-o -" is refused here as well, since haveOutput is set for it.
        if (haveOutput) return Refused(N_("-o and -d cannot be used together"));
        for (const std::string& input : options.inputs) {
            // A page in the folder is named after its INPUT, and standard input has no name. A "-"
            // given after "--" is refused too, as the list does not record how it was written.
            if (input == "-") return Refused(N_("standard input (-) cannot be converted with -d"));
        }
        // One pipe whose writer never comes or never ends must not hold up a whole batch.
        if (request.pipeWaitSeconds < 0) request.pipeWaitSeconds = kBatchPipeWaitSeconds;
        // inputPath is not set for a batch; the INPUTs are in options.inputs, and whoever converts
        // them has to set the path for each.
        return line;
    }
    // Tables only checked need no folder: each is read in turn and reported.
    if (options.inputs.size() > 1 && !request.checkOnly) return Refused(N_("several INPUTs need -d DIR"));
    // The list is not empty here, as that was refused above. When several INPUTs are only checked,
    // this is just the first, and the others are found in options.inputs.
    request.inputPath = options.inputs.front();
    return line;
}

}  // namespace korvane::cli
