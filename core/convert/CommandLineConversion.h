// One whole conversion without a window: read, split and write the page to a file or stream.
// The door of the conversion room: it opens the input once (ConversionInput) and hands it to the
// conversion of the request's page kind (see PageKinds.h).
#pragma once

#include "core/base/Outcome.h"
#include "core/convert/ConversionInput.h"
#include "core/convert/ConvertRequest.h"

namespace korvane {

// Converts as the window's Open does, writing the page of the request's kind where the request
// sends it. The page streams out as it is written; it is checked completely before anything is
// written, so a failed conversion writes nothing. A file is replaced atomically.
Outcome ConvertToHtml(const ConvertRequest& request);
// The same for an input the caller has looked at already (ConversionInput::Classify).
Outcome ConvertToHtml(const ConvertRequest& request, ConversionInput& input);

}  // namespace korvane
