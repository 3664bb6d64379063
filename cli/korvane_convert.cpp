// korvane-convert: turns CSV or tab-separated files into the same HTML page the window saves.
#include <sched.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/Batch.h"
#include "cli/Names.h"
#include "cli/OutOfMemory.h"
#include "core/convert/Conversion.h"
#include "core/io/EndingSignals.h"
#include "core/text/Cp932.h"

namespace {

const char* const kUsage =
    "usage: korvane-convert [options] INPUT\n"
    "       korvane-convert [options] -d DIR INPUT...\n"
    "  -o, --output FILE          write the page to FILE (replaced atomically); default, or -:\n"
    "                             standard output\n"
    "  -d, --output-dir DIR       write the page of each INPUT to DIR/NAME.html, NAME being the\n"
    "                             INPUT's file name without its extension; a failed INPUT is\n"
    "                             reported with its name and the others go on (exit 1 if any failed)\n"
    "  -j, --jobs N               with -d, convert N INPUTs at once (default: the number of processors)\n"
    "  --format csv|tab|quoted    input format (default csv):\n"
    "      csv     every comma ends a field; blanks and one pair of double quotes around a field\n"
    "              are trimmed (the window's CSV)\n"
    "      tab     fields end at TAB and are kept as they are\n"
    "      quoted  RFC 4180: a field in double quotes may hold commas, line breaks and doubled\n"
    "              quotes; nothing is trimmed; a quote left open takes the rest of the file\n"
    "  --charset ansi|unicode|auto|utf8|detect  how INPUT is read (default ansi):\n"
    "      ansi     Shift_JIS\n"
    "      unicode  UTF-16 little endian\n"
    "      auto     UTF-16 when it looks like it, else Shift_JIS (the window's AUTO)\n"
    "      utf8     UTF-8; on a Shift_JIS page a character Shift_JIS lacks (or has only a\n"
    "               look-alike for, as the yen sign) becomes a reference such as &#x20BB7;\n"
    "      detect   tested in this order: a UTF-16LE mark or the AUTO test -> unicode; a UTF-8\n"
    "               mark, or valid UTF-8 holding non-ASCII characters -> utf8; else ansi\n"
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
    "  --                         ends the options: every argument after it is an INPUT\n"
    "  -h, --help; --version\n"
    "INPUT - reads standard input: as the window's Import takes the clipboard's text, or in the\n"
    "--charset given.\n"
    "For a spreadsheet's CSV export, whose fields holding commas are quoted:\n"
    "  CSV UTF-8:          korvane-convert --charset utf8 --format quoted -o list.html list.csv\n"
    "  CSV (Shift_JIS):    korvane-convert --format quoted -o list.html list.csv\n"
    "  a folder of either: korvane-convert --charset detect --format quoted -d pages exports/*.csv\n"
    "For a web site, from data of others:\n"
    "  korvane-convert --charset detect --format quoted --page-charset utf8 --escape -o t.html t.csv\n"
    "The window reads Shift_JIS and UTF-16 files; its Import command takes any text through the\n"
    "clipboard.\n";

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "korvane-convert: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

bool IsColor(std::string_view v) {
    if (v.size() != 7 || v[0] != '#') return false;
    for (char c : v.substr(1)) {
        if (!std::strchr("0123456789abcdefABCDEF", c)) return false;
    }
    return true;
}

// Decimal digits of value `low` to `high` (at most nine digits, so no overflow).
bool ParseNumber(std::string_view v, int low, int high, int& value) {
    if (v.empty() || v.size() > 9) return false;
    value = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

// The processors this process may run on, as nproc counts them.
int Processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

void PrintFailure(const korvane::Outcome& outcome, const korvane::ConvertRequest& request) {
    if (outcome.failure == korvane::Failure::Memory) return korvane::cli::SayOutOfMemory();
    if (outcome.message.empty()) return;
    std::string text = korvane::cli::MessageForTerminal(outcome.message, {request.inputPath, request.outputPath});
    std::fprintf(stderr, "%s\n", text.c_str());
}


int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    // Out of memory the program says so and exits with 1, whatever it was doing.
    try {
        korvane::cli::PrepareForLackOfMemory();
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        korvane::cli::SayOutOfMemory();
        return 1;
    }
}

namespace {

int Run(int argc, char** argv) {
    // Past a file size limit (ulimit -f) the system would end the program with SIGXFSZ in the
    // middle of a write, leaving the temporary page behind and saying nothing; ignored, the write
    // fails with EFBIG and the failure is cleaned up and reported like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    // A signal that ends the program lets a page being written in place finish, and removes a
    // temporary page that has a name (on a file system without unnamed files, or for the moment
    // before the rename); then the signal ends the program as it would have.
    korvane::HandleEndingSignals();
    korvane::ConvertRequest request;
    std::vector<std::string> inputs;
    std::string outputDir;
    bool haveOutput = false;
    int jobs = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            inputs.push_back(arg);
            continue;
        }
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        int n = 0;
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("korvane-convert 1.0");
            return 0;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(v) || v.empty()) return UsageError(arg + " needs a file name");
            // "-" is standard output, as no -o at all.
            request.outputPath = v == "-" ? std::string() : v;
            haveOutput = true;
        } else if (arg == "-d" || arg == "--output-dir") {
            if (!value(v) || v.empty()) return UsageError(arg + " needs a folder");
            outputDir = v;
        } else if (arg == "-j" || arg == "--jobs" || arg.starts_with("-j")) {
            if (arg.size() > 2 && arg[1] == 'j') v = arg.substr(2);
            else if (!value(v)) return UsageError(arg + " needs a number");
            if (!ParseNumber(v, 1, 999, n)) return UsageError("-j takes a number of 1 to 999, not '" + v + "'");
            jobs = n;
        } else if (arg == "--format") {
            if (!value(v)) return UsageError("--format needs csv, tab or quoted");
            if (v == "csv") request.format = korvane::InputFormat::Csv;
            else if (v == "tab") request.format = korvane::InputFormat::Tab;
            else if (v == "quoted") request.format = korvane::InputFormat::Quoted;
            else return UsageError("--format takes csv, tab or quoted, not '" + v + "'");
        } else if (arg == "--charset") {
            if (!value(v)) return UsageError("--charset needs ansi, unicode, auto, utf8 or detect");
            if (v == "ansi") request.charset = korvane::Charset::Ansi;
            else if (v == "unicode") request.charset = korvane::Charset::Unicode;
            else if (v == "auto") request.charset = korvane::Charset::Auto;
            else if (v == "utf8") request.charset = korvane::Charset::Utf8;
            else if (v == "detect") request.charset = korvane::Charset::Detect;
            else return UsageError("--charset takes ansi, unicode, auto, utf8 or detect, not '" + v + "'");
            request.charsetGiven = true;
        } else if (arg == "--page-bg" || arg == "--light-border" || arg == "--dark-border" || arg == "--table-bg") {
            if (!value(v) || !IsColor(v)) return UsageError(arg + " takes a colour written as #RRGGBB");
            if (arg == "--page-bg") request.table.PageBgColor = v;
            else if (arg == "--light-border") request.table.LightBorderColor = v;
            else if (arg == "--dark-border") request.table.DarkBorderColor = v;
            else request.table.TableBgColor = v;
        } else if (arg == "--border" || arg == "--padding" || arg == "--spacing") {
            if (!value(v) || !ParseNumber(v, 0, 30, n)) return UsageError(arg + " takes decimal digits of value 0 to 30");
            if (arg == "--border") request.table.BorderSize = v;
            else if (arg == "--padding") request.table.CellPadding = v;
            else request.table.CellSpacing = v;
        } else if (arg == "--align") {
            if (!value(v)) return UsageError("--align needs right, left or center");
            if (v == "right") request.table.TableAlign = korvane::TableAlignment::Right;
            else if (v == "left") request.table.TableAlign = korvane::TableAlignment::Left;
            else if (v == "center") request.table.TableAlign = korvane::TableAlignment::Center;
            else return UsageError("--align takes right, left or center, not '" + v + "'");
        } else if (arg == "--collapse") {
            request.table.CollapseBorders = true;
        } else if (arg == "--page-charset") {
            if (!value(v)) return UsageError("--page-charset needs sjis or utf8");
            if (v == "sjis") request.pageCharset = korvane::PageCharset::ShiftJis;
            else if (v == "utf8") request.pageCharset = korvane::PageCharset::Utf8;
            else return UsageError("--page-charset takes sjis or utf8, not '" + v + "'");
        } else if (arg == "--escape") {
            request.escape = true;
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    if (inputs.empty()) return UsageError("no INPUT given");

    if (!outputDir.empty()) {
        if (haveOutput) return UsageError("-o and -d cannot be used together");
        for (const std::string& input : inputs) {
            if (input == "-") return UsageError("standard input (-) cannot be converted with -d");
        }
        return korvane::cli::RunBatch(request, inputs, outputDir, jobs > 0 ? jobs : Processors());
    }
    if (inputs.size() > 1) return UsageError("several INPUTs need -d DIR");

    request.inputPath = inputs.front();
    korvane::Outcome outcome = korvane::ConvertToHtml(request);
    if (!outcome.ok()) {
        PrintFailure(outcome, request);
        return 1;
    }
    return 0;
}

}  // namespace
