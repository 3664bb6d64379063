// File names in the converter's messages: as the bytes the user gave, control bytes made visible.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::cli {

// `name` as it is when it holds no control byte; otherwise quoted as GNU tools quote names for
// the shell: 'a'$'\033''[1m' ($'\n', $'\t' and the like; other control bytes in octal).
std::string QuoteName(std::string_view name);

// A message of the core (Shift_JIS) as UTF-8 for standard error, every one of `names` in it
// written with QuoteName instead of going through the code page, which lacks most scripts.
std::string MessageForTerminal(std::string_view message, const std::vector<std::string>& names);

}  // namespace korvane::cli
