// One whole conversion without a window: read, split and write the page to a file or stream.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/base/Outcome.h"
#include "core/io/AtomicFile.h"
#include "core/page/Html5Writer.h"
#include "core/page/HtmlWriter.h"
#include "core/page/TableFormat.h"
#include "core/base/Charset.h"
#include "core/base/Limits.h"

namespace korvane {

// The window's page (Classic), or the HTML5 page for publishing.
enum class PageKind { Classic, Html5 };

struct ConvertRequest {
    std::string inputPath;   // "-": standard input
    InputFormat format = InputFormat::Csv;
    Charset charset = Charset::Ansi;
    // Standard input is read in `charset` exactly as a file would be when the user named one;
    // otherwise it is read as the clipboard import takes its text (bytes up to the first NUL).
    bool charsetGiven = false;
    TableFormat table = TableFormat::Defaults();
    // The window's page: Shift_JIS with the cells copied in as markup. Otherwise the cells are
    // taken from a UTF-8 copy of the input where the page needs more than the code page text:
    // the limits are still counted on the code page text, so the same inputs pass and fail.
    PageCharset pageCharset = PageCharset::ShiftJis;
    bool escape = false;  // cells written as text: & < > " as references
    std::string outputPath;  // empty: standard output
    // How long a pipe or device named as the input may give nothing (its writer not there yet
    // included) before the run fails, in seconds; negative: as long as it takes, as cat waits.
    int pipeWaitSeconds = -1;
    TurnWait turnWait;       // a page written in place, while another program holds its file
    PageKind page = PageKind::Classic;
    Html5Options html5;  // with PageKind::Html5
    // Told the line of a zero byte that ends the text before more of it (see
    // TextSource::ReportTextEndedAtZero), where set.
    std::function<void(std::size_t line)> textEndedAtZero;
};

class TextSource;
struct Spool;

// Opens `source` on the request's input: a regular file is read in pieces, as often as the run
// needs; standard input, a pipe or a device is read whole first, within the same bound. Fails
// as TextSource::OpenFile and TextSource::OpenStream do.
Outcome OpenConversionSource(const ConvertRequest& request, TextSource& source);

// The file the request's page can be written to and taken back from (emptied and written again,
// or withdrawn): the page `file` when it opened (`opened`) as a regular file, or the `spool` of
// standard output; -1 when there is none, and a pass that checks the text must come first.
int RewritableTarget(const ConvertRequest& request, const AtomicFile& file, const Outcome& opened, const Spool& spool);

// Converts as the window's Open does, writing the page exactly as Save would (CR LF line ends,
// Shift_JIS). The page streams out as it is written; it is checked completely before anything
// is written, so a failed conversion writes nothing. A file is replaced atomically.
Outcome ConvertToHtml(const ConvertRequest& request);

}  // namespace korvane
