// What one conversion is asked to do: its input, how to read it, the page and where it goes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/base/Charset.h"
#include "core/base/Limits.h"
#include "core/io/AtomicFile.h"
#include "core/page/Html5Writer.h"
#include "core/page/HtmlWriter.h"
#include "core/page/PageKinds.h"
#include "core/page/TableFormat.h"

namespace korvane {

struct CheckFinding;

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
    // Told the line of a zero byte that ends the text before more of it, and whether Detect
    // reads the file as UTF-16 (see TextSource::ReportTextEndedAtZero), where set.
    std::function<void(std::size_t line, bool looksUtf16)> textEndedAtZero;
    // With PageKind::Html5: the page's style sheet is written to this file too, as a second
    // output of the run (see WritePageWhereAsked); empty: nowhere.
    std::string stylesheetPath;
    // With PageKind::Html5: the table is checked against the machine-readability rules up to
    // `checkLevel` in the page's first pass, each finding handed to `checkReport` as it is found
    // (see TableCheck); with `checkOnly` no page is written at all.
    bool check = false;
    bool checkOnly = false;
    int checkLevel = 3;
    std::function<void(const CheckFinding&)> checkReport;
};

}  // namespace korvane
