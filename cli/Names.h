// File names in the converter's messages: as the bytes the user gave, control bytes made visible.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/Outcome.h"

namespace korvane::cli {

// `name` as it is when it holds no control byte; otherwise quoted as GNU tools quote names for
// the shell: 'a'$'\033''[1m' ($'\n', $'\t' and the like; other control bytes in octal).
std::string QuoteName(std::string_view name);

// A message of the core (Shift_JIS) as UTF-8 for standard error, every one of `names` in it
// written with QuoteName instead of going through the code page, which lacks most scripts.
std::string MessageForTerminal(std::string_view message, const std::vector<std::string>& names);

// The line that tells of the failure `outcome` of converting `input` into `output`, as UTF-8
// for standard error: the input's name, ": " and the message; a split's message, which begins
// with the input's name, as it is.
std::string InputFailureLine(const std::string& input, const std::string& output, const Outcome& outcome);

// A notice about `input` (UTF-8): its name, ": " and the notice.
std::string InputNoticeLine(const std::string& input, std::string_view notice);

}  // namespace korvane::cli
