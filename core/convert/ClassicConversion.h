// The conversion to the window's page (PageKind::Classic): read and split within the window's
// limits, written by HtmlDocumentWriter.
#pragma once

#include <memory>

#include "core/convert/ConvertRequest.h"
#include "core/convert/PagePasses.h"
#include "core/intake/TextSource.h"

namespace korvane {

// The page of the text of `source` (opened on the request's input within the size bound) as the
// window's Open converts it, written exactly as Save would (CR LF line ends, Shift_JIS), or as
// the request's page options say.
std::unique_ptr<PageOfKind> MakeClassicPage(const ConvertRequest& request, TextSource& source);

}  // namespace korvane
