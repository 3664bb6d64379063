// The failures of file operations and of memory, as the core reports them.
#pragma once

#include <string>

#include "core/base/Outcome.h"
#include "core/text/Messages.h"

namespace korvane {

// SystemErrorText(err), the system's reason, is in core/text/Messages.h.

// The file system's name `path` ("-" for standard output) cannot be written for error `err`:
// Message::CannotCreate (the path and the reason).
Outcome CannotCreate(const std::string& path, int err);

// A run that ran out of memory (reading, converting or writing): Message::OutOfMemory; nothing
// was written and the old output stays. Takes no memory.
Outcome OutOfMemory();

}  // namespace korvane
