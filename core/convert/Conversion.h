// One whole conversion without a window: read, split and write the page to a file or stream.
#pragma once

#include <string>

#include "core/base/Outcome.h"
#include "core/page/TableFormat.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/SourceReader.h"

namespace korvane {

struct ConvertRequest {
    std::string inputPath;   // "-": standard input
    InputFormat format = InputFormat::Csv;
    Charset charset = Charset::Ansi;
    // Standard input is read in `charset` exactly as a file would be when the user named one;
    // otherwise it is read as the clipboard import takes its text (bytes up to the first NUL).
    bool charsetGiven = false;
    TableFormat table = TableFormat::Defaults();
    std::string outputPath;  // empty: standard output
};

// Produces `source` for the request: the file, or standard input, read in its charset. A read
// error on standard input fails with "ファイルを読み込めません。".
Outcome LoadConversionSource(const ConvertRequest& request, SourceText& source);

// Converts as the window's Open does, writing the page exactly as Save would (CR LF line ends,
// Shift_JIS). The page streams out as it is written; it is checked completely before anything
// is written, so a failed conversion writes nothing. A file is replaced atomically.
Outcome ConvertToHtml(const ConvertRequest& request);

}  // namespace korvane
