// The conversion to the HTML5 page (PageKind::Html5): read and split as for the window's page,
// written by Html5DocumentWriter in UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/Outcome.h"
#include "core/convert/ConvertRequest.h"
#include "core/convert/PagePasses.h"
#include "core/intake/TextSource.h"
#include "core/page/TableFormat.h"

namespace korvane {

// The page has none of the program's limits on lines, fields and the size of the text. A cell
// is held whole while it is split, so its length is bounded (in UTF-8 bytes): a conversion takes
// a few megabytes and at most the longest cell besides.
constexpr int kHtml5MaxFieldBytes = 16 << 20;

// The title of a page without one given: the input file's name without its extension, and none
// for standard input (the page then shows its fixed title, as for a name of blanks only).
std::string Html5DefaultTitle(std::string_view inputPath);

// The HTML5 page the request's html5 options describe, of the text of `source` (opened on the
// request's input without the size bound), read as the window's page is read (same sources,
// targets and failures); with a style sheet path, the style sheet goes out beside it.
std::unique_ptr<PageOfKind> MakeHtml5Page(const ConvertRequest& request, TextSource& source);

// The request's table check alone (request.check with request.checkOnly): one pass of the text
// of `source` into the check, and no page.
Outcome CheckTable(const ConvertRequest& request, TextSource& source);

}  // namespace korvane
