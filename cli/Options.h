// korvane-convert's command line, read into what to convert: no output, no exit, no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/Names.h"
#include "core/convert/CommandLineConversion.h"

namespace korvane::cli {

// The usage text that --help prints, and that follows every usage error. English; it is also
// the key under which the message catalogue holds its translation.
extern const char kUsage[];

// What the command line asks to convert.
// How long an input of a batch that is a pipe or a device may give nothing, unless --pipe-wait says.
inline constexpr int kBatchPipeWaitSeconds = 30;

struct Options {
    // The page's options and its destination (outputPath empty: standard output; -o - says so
    // too). inputPath is the one INPUT of a single conversion, empty for a batch.
    ConvertRequest request;
    std::vector<std::string> inputs;  // as given; "-" is standard input
    std::string outputDir;            // -d: a batch into this folder; empty: one INPUT, one page
    int jobs = 0;                     // -j: INPUTs converted at once; 0: not given
    std::string stylesheetPath;       // --stylesheet: where the html5 page's CSS goes; empty: nowhere
    bool checkJson = false;           // --check-format json: the check's report as JSON lines

    bool Batch() const { return !outputDir.empty(); }
};

enum class CommandAction { Convert, ShowHelp, ShowVersion, UsageError };

// Why a command line is refused: an English text with "%s" where each value goes, in order.
// The text is the message catalogue's key, so the reason can be given in the user's language
// with the same values.
struct UsageFault {
    const char* text = "";
    std::vector<std::string> values;
};

struct CommandLine {
    CommandAction action = CommandAction::Convert;
    Options options;    // with CommandAction::Convert
    // With CommandAction::UsageError: why, without the program's name or the usage; `error` is
    // `fault` filled in (see FillIn), in English.
    std::string error;
    UsageFault fault;
};

// Reads the arguments after the program's name, from left to right: the first of --help,
// --version or a faulty option decides, so "--help --bogus" is help and "--bogus --help" an
// error. An option's value is the next argument, whatever it begins with. "-", "" and anything
// not beginning with '-' are INPUTs, as is every argument after "--". Once all are read, the
// INPUTs are checked against -o and -d.
CommandLine ParseArguments(const std::vector<std::string>& arguments);

}  // namespace korvane::cli
