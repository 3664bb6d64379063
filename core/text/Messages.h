// Every text the program says to its user about a failure, in one table with the kind of
// failure each one reports. The texts are UTF-8 here, with a "{}" where a piece goes. A message
// is data until it reaches an edge: the window says it in the program's code page (Say, here);
// the converter says it as UTF-8 on the terminal (cli/Names.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Message.h"
#include "core/base/Outcome.h"

namespace korvane {

// The kind of failure `id` reports (Failure::None for the window's notices).
Failure KindOf(Message id);

// The text of `id`, UTF-8, with "{}" where a piece goes.
std::string_view TextOf(Message id);

// The message `id` with `pieces` in the program's code page, as the window shows it: a file's
// name goes through the code page, a text of the code page stays as it is.
std::string Say(Message id, const MessagePieces& pieces = {});

// The message of `outcome` in the program's code page (empty when it has none).
std::string Say(const Outcome& outcome);

// The message `id` with `pieces` as UTF-8, as the converter and the browser's page say it: the
// words as they are, a text of the code page converted, and a file's name through `name` (each
// edge shows names its own way).
std::string SayInUtf8(Message id, const MessagePieces& pieces, std::string (*name)(std::string_view));

// A failure of kind KindOf(`id`) with its pieces, keeping the file it concerns (`path`, the file
// system's name) and the system's error code `error` (0 when none).
Outcome FailWith(Message id, MessagePieces pieces = {}, std::string path = {}, int error = 0);

// The system's reason for error code `err`, as the user reads it after a message: in the
// program's code page, and as UTF-8.
std::string SystemErrorText(int err);
std::string SystemErrorTextUtf8(int err);

}  // namespace korvane
