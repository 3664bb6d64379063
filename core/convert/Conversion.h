// One whole conversion without a window: read, split and write the page to a file or stream.
#pragma once

#include <string>

#include "core/base/Outcome.h"
#include "core/page/TableFormat.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/SourceReader.h"

namespace korvane {

struct ConvertRequest {
    std::string inputPath;   // "-" reads standard input as the clipboard import takes its text
    InputFormat format = InputFormat::Csv;
    Charset charset = Charset::Ansi;
    TableFormat table = TableFormat::Defaults();
    std::string outputPath;  // empty: standard output
};

// Produces `source` for the request: the file read in its charset, or standard input.
Outcome LoadConversionSource(const ConvertRequest& request, SourceText& source);

// Converts as the window's Open does, writing the page exactly as Save would (CR LF line ends,
// Shift_JIS). The page streams out as it is written; it is checked completely before anything
// is written, so a failed conversion writes nothing. A file is replaced atomically.
Outcome ConvertToHtml(const ConvertRequest& request);

}  // namespace korvane
