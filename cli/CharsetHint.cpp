/*
 * Turns a charset hint into a warning worded through the message catalogue, for UTF-8 and UTF-16
 * only; any other charset yields an empty string.
 */
#include "cli/CharsetHint.h"

#include "cli/Names.h"
#include "core/text/Messages.h"

namespace korvane::cli {

std::string CharsetHintText(Charset hint) {
    switch (hint) {
    case Charset::Utf8:
        return SayOnTerminal(Message::CharsetHint, {MessagePiece::Words("UTF-8")});
    case Charset::Unicode:
        return SayOnTerminal(Message::CharsetHint, {MessagePiece::Words("UTF-16")});
    default:
        return {};
    }
}

}  // namespace korvane::cli
