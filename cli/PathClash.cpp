// The style sheet against the run's inputs and pages: a clash would write over an input before it
// is read, or lose one of the two outputs.
#include "cli/PathClash.h"

#include <string>

#include "cli/Names.h"

#define N_(text) text

namespace korvane::cli {

std::optional<UsageFault> StylesheetClash(const Options& options) {
    const std::string& sheet = options.stylesheetPath;
    if (sheet.empty()) return std::nullopt;
    const std::string key = FileKey(sheet);
    // Every input first: writing over one loses data, where a page clash loses only output.
    for (const std::string& input : options.inputs) {
        if (key == (input == "-" ? DescriptorKey(0) : FileKey(input)))
            return UsageFault{N_("--stylesheet %s is the INPUT %s: it would be written over"), {sheet, input}};
    }
    if (options.Batch()) {
        for (const std::string& input : options.inputs) {
            const std::string page = BatchOutputPath(options.outputDir, input);
            if (key == FileKey(page))
                return UsageFault{N_("--stylesheet %s is the page %s of INPUT %s"), {sheet, page, input}};
        }
    } else if (options.request.outputPath.empty()) {
        if (key == DescriptorKey(1))
            return UsageFault{N_("--stylesheet %s is standard output, where the page goes"), {sheet}};
    } else if (key == FileKey(options.request.outputPath)) {
        return UsageFault{N_("--stylesheet %s is the page %s"), {sheet, options.request.outputPath}};
    }
    return std::nullopt;
}

}  // namespace korvane::cli
