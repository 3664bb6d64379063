// Copies of the page for the desktop's browser: private files that last as long as the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/Outcome.h"

namespace korvane {

// The folder for the copies: $XDG_RUNTIME_DIR when it is an absolute path to a folder of the
// user's own, else the temporary folder ($TMPDIR or /tmp).
std::string BrowserCopyFolder();

class BrowserCopies {
public:
    BrowserCopies() = default;
    // Removes every copy. A browser reads a file some time after it was asked to show it, so
    // the copies stay until the program ends; an ending signal removes them too.
    ~BrowserCopies();
    BrowserCopies(const BrowserCopies&) = delete;
    BrowserCopies& operator=(const BrowserCopies&) = delete;

    // Writes `page` (the bytes Save would write) to a new file in BrowserCopyFolder(), created
    // for this call alone under an unpredictable name ending in .html, readable and writable by
    // the user only (0600). `path` gets its name. Fails with the message of a file that cannot
    // be written, and leaves no file.
    Outcome Write(std::string_view page, std::string& path);

private:
    struct Copy {
        std::string path;
        int slot;  // where an ending signal finds its name
    };
    std::vector<Copy> m_copies;
};

}  // namespace korvane
