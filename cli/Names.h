// The converter's messages for the terminal, and the file names in them: as the bytes the user
// gave, control bytes made visible.
#pragma once

#include <string>
#include <string_view>

#include "core/base/Outcome.h"

namespace korvane::cli {

// `name` as it is when it holds no control byte; otherwise quoted as GNU tools quote names for
// the shell: 'a'$'\033''[1m' ($'\n', $'\t' and the like; other control bytes in octal).
std::string QuoteName(std::string_view name);

// The message `id` with `pieces` as UTF-8 for standard error: a file's name as its bytes, with
// QuoteName, never through the code page, which lacks most scripts.
std::string SayOnTerminal(Message id, const MessagePieces& pieces = {});

// The message of `outcome` for standard error (empty when it has none).
std::string SayOnTerminal(const Outcome& outcome);

// The line that tells of the failure `outcome` of converting `input`, as UTF-8 for standard
// error: the input's name, ": " and the message; a message that begins with the input's name
// (a split's, on the classic page) as it is.
std::string InputFailureLine(const std::string& input, const Outcome& outcome);

// A notice about `input` (UTF-8): its name, ": " and the notice.
std::string InputNoticeLine(const std::string& input, std::string_view notice);

}  // namespace korvane::cli
