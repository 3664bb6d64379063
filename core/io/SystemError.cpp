/*
 * Builds failure outcomes; CannotCreate carries the path and error number with its message,
 * OutOfMemory just two fixed codes.
 */
#include "core/io/SystemError.h"

#include "core/text/Messages.h"

namespace korvane {

Outcome CannotCreate(const std::string& path, int err) {
    return FailWith(Message::CannotCreate, {MessagePiece::Name(path), MessagePiece::Reason(err)}, path, err);
}

Outcome OutOfMemory() { return Outcome(Failure::Memory, Message::OutOfMemory); }

}  // namespace korvane
