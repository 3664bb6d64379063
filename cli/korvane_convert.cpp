// korvane-convert: turns a CSV or tab-separated file into the same HTML page the window saves.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/convert/Conversion.h"
#include "core/io/AtomicFile.h"
#include "core/text/Cp932.h"

namespace {

const char* const kUsage =
    "usage: korvane-convert [options] INPUT\n"
    "  -o, --output FILE          write the page to FILE (replaced atomically); default: standard output\n"
    "  --format csv|tab           input format (default csv)\n"
    "  --charset ansi|unicode|auto|utf8  how INPUT is read (default ansi)\n"
    "  --page-bg COLOR --light-border COLOR --dark-border COLOR --table-bg COLOR\n"
    "                             COLOR is # and six hexadecimal digits\n"
    "  --border N --padding N --spacing N     N: decimal digits, value 0 to 30\n"
    "  --align right|left|center  (default center)\n"
    "  --collapse                 collapse adjacent borders\n"
    "  -h, --help; --version\n"
    "INPUT - reads standard input.\n";

// Ended by a signal while a page is written: a temporary file that has a name (on a file system
// without unnamed files, or for the moment before the rename) is removed, then the signal ends
// the program as it would have.
void RemoveTemporariesAndEnd(int sig) {
    korvane::RemoveTemporaryFilesNow();
    std::raise(sig);  // the handler was installed to run once: this ends the program
}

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

bool IsSize(std::string_view v) {
    if (v.empty() || v.size() > 9) return false;
    int value = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 30;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit (ulimit -f) the system would end the program with SIGXFSZ in the
    // middle of a write, leaving the temporary page behind and saying nothing; ignored, the write
    // fails with EFBIG and the failure is cleaned up and reported like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
    korvane::ConvertRequest request;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("korvane-convert 1.0");
            return 0;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(v) || v.empty()) return UsageError(arg + " needs a file name");
            request.outputPath = v;
        } else if (arg == "--format") {
            if (!value(v)) return UsageError("--format needs csv or tab");
            if (v == "csv") request.format = korvane::InputFormat::Csv;
            else if (v == "tab") request.format = korvane::InputFormat::Tab;
            else return UsageError("--format takes csv or tab, not '" + v + "'");
        } else if (arg == "--charset") {
            if (!value(v)) return UsageError("--charset needs ansi, unicode, auto or utf8");
            if (v == "ansi") request.charset = korvane::Charset::Ansi;
            else if (v == "unicode") request.charset = korvane::Charset::Unicode;
            else if (v == "auto") request.charset = korvane::Charset::Auto;
            else if (v == "utf8") request.charset = korvane::Charset::Utf8;
            else return UsageError("--charset takes ansi, unicode, auto or utf8, not '" + v + "'");
        } else if (arg == "--page-bg" || arg == "--light-border" || arg == "--dark-border" || arg == "--table-bg") {
            if (!value(v) || !IsColor(v)) return UsageError(arg + " takes a colour written as #RRGGBB");
            if (arg == "--page-bg") request.table.PageBgColor = v;
            else if (arg == "--light-border") request.table.LightBorderColor = v;
            else if (arg == "--dark-border") request.table.DarkBorderColor = v;
            else request.table.TableBgColor = v;
        } else if (arg == "--border" || arg == "--padding" || arg == "--spacing") {
            if (!value(v) || !IsSize(v)) return UsageError(arg + " takes decimal digits of value 0 to 30");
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
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return UsageError("unknown option '" + arg + "'");
        } else {
            if (haveInput) return UsageError("only one INPUT can be converted at a time");
            request.inputPath = arg;
            haveInput = true;
        }
    }
    if (!haveInput) return UsageError("no INPUT given");

    korvane::Outcome outcome = korvane::ConvertToHtml(request);
    if (!outcome.ok()) {
        if (!outcome.message.empty()) {
            std::string text = korvane::SjisToUtf8(outcome.message);
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        return 1;
    }
    return 0;
}
