// The conversion to the HTML5 page: read and split as for the window's page, written by
// Html5DocumentWriter in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "core/base/Outcome.h"
#include "core/page/TableFormat.h"

namespace korvane {

struct ConvertRequest;

// The title of a page without one given: the input file's name without its extension, or
// "表" for standard input.
std::string Html5DefaultTitle(std::string_view inputPath);

// Converts as ConvertToHtml does (same sources, targets and failures), into the HTML5 page the
// request's html5 options describe.
Outcome ConvertToHtml5(const ConvertRequest& request);

// Writes the page's style sheet (see Html5StyleSheet) to `path`, replaced atomically; fails as
// AtomicFile does.
Outcome WriteHtml5StyleSheet(const std::string& path, const TableFormat& format, bool dark = true);

}  // namespace korvane
