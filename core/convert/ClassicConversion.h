// The conversion to the window's page (PageKind::Classic): read and split within the window's
// limits, written by HtmlDocumentWriter.
#pragma once

#include "core/base/Outcome.h"
#include "core/convert/ConvertRequest.h"
#include "core/intake/TextSource.h"

namespace korvane {

// Converts the text of `source` (opened on the request's input within the size bound) as the
// window's Open does, writing the page exactly as Save would (CR LF line ends, Shift_JIS), or as
// the request's page options say, where the request sends it (see WritePageWhereAsked).
Outcome ConvertToClassicPage(const ConvertRequest& request, TextSource& source);

}  // namespace korvane
