// Copies of the page for the desktop's browser: private files that last as long as the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Outcome.h"

namespace korvane {

// Whether `folder` is one where no other user can take or swap a file of this user's: an
// absolute path to a folder owned by the user, that no one else may write, or a sticky one
// (such as /tmp) owned by the user or by root.
bool FolderIsTheUsers(const char* folder);

// The folder for the copies: $XDG_RUNTIME_DIR, else $TMPDIR, whichever first is set and passes
// FolderIsTheUsers; none when neither does (the copies then go to a private folder).
std::optional<std::string> BrowserCopyFolder();

class BrowserCopies {
public:
    BrowserCopies() = default;
    // Removes every copy, and the private folder if one was made. A browser reads a file some
    // time after it was asked to show it, so the copies stay until the program ends; an ending
    // signal removes them too.
    ~BrowserCopies();
    BrowserCopies(const BrowserCopies&) = delete;
    BrowserCopies& operator=(const BrowserCopies&) = delete;

    // Writes `page` (the bytes Save would write) to a new file in BrowserCopyFolder() (or, when
    // there is none, in a folder of /tmp made for this program alone, 0700), created for this
    // call alone under an unpredictable name ending in .html, readable and writable by the user
    // only (0600). `path` gets its name. Fails with the message of a file or folder that cannot
    // be created, and leaves no file.
    Outcome Write(std::string_view page, std::string& path);

private:
    struct Copy {
        std::string path;
        int slot;  // where an ending signal finds its name
    };
    // The folder for the next copy; makes the private folder the first time it is needed.
    Outcome Folder(std::string& folder);

    std::vector<Copy> m_copies;
    std::optional<Copy> m_privateFolder;
};

}  // namespace korvane
