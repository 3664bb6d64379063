// The page's messages: the core's message table as the person at the browser reads it.
#pragma once

#include <string>

#include "core/base/Outcome.h"

namespace korvane {

// The message of `outcome` as UTF-8, the texts the converter prints (empty when it has none):
// a file's name as the browser gave it (UTF-8, shown as text), a text of the code page in UTF-8.
std::string SayOnPage(const Outcome& outcome);

}  // namespace korvane
