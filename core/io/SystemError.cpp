#include "core/io/SystemError.h"

#include "core/text/Cp932.h"
#include "core/text/Messages.h"

namespace korvane {

std::string CannotCreateMessage(const std::string& path, int err) {
    // File system names are UTF-8 here; the message is in the program's code page.
    return Say(Message::CannotCreate, {Sjis(path), SystemErrorText(err)});
}

std::string OutOfMemoryMessage() {
    // Called after the failed allocation has been unwound, so this short text finds memory.
    return Say(Message::OutOfMemory);
}

}  // namespace korvane
