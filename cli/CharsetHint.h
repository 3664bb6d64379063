// The hint for an input read in the default charset whose bytes say it is Unicode text.
#pragma once

#include <string>

#include "core/base/Charset.h"

namespace korvane::cli {

// The warning (UTF-8, without the input's name) that the input found to be `hint` (see
// ConversionInput::Hint) would be read as UTF-8 or UTF-16 by --charset detect, suggesting the
// option; empty for any other charset.
std::string CharsetHintText(Charset hint);

}  // namespace korvane::cli
