// Copies of the page for the desktop's browser: private files that last as long as the program
// (core/io/PrivateCopies).
#pragma once

#include <optional>
#include <string>

#include "core/io/PrivateCopies.h"

namespace korvane {

// The folder for the copies (PrivateCopyFolder).
inline std::optional<std::string> BrowserCopyFolder() { return PrivateCopyFolder(); }

// The window's copies. Made at the window's start, which first removes the copies that this
// user's programs that ended by SIGKILL left.
class BrowserCopies : public PrivateCopies {
public:
    BrowserCopies() { RemoveLeftoverCopies(); }
};

}  // namespace korvane
