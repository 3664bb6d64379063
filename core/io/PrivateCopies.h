// Private copies of a page for another program to read (the desktop's browser): files of the
// user's alone that last as long as the program, and the leftovers of a program that ended
// without removing its own.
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
std::optional<std::string> PrivateCopyFolder();

// Removes the copies of this user's programs that are no longer running (ended by SIGKILL, or
// by a power cut with the folder on disk), in PrivateCopyFolder() and in the private folders
// of /tmp. A running program's copies, another user's files and anything not named as a copy
// are left alone. Errors are not reported: what cannot be removed stays for the next start.
void RemoveLeftoverCopies();

class PrivateCopies {
public:
    PrivateCopies() = default;
    // Removes every copy, its record, and the private folder if one was made. A browser reads a
    // file some time after it was asked to show it, so the copies stay until the program ends;
    // an ending signal removes them too.
    ~PrivateCopies();
    PrivateCopies(const PrivateCopies&) = delete;
    PrivateCopies& operator=(const PrivateCopies&) = delete;

    // Writes `page` to a new file in PrivateCopyFolder() (or, when there is none, in a folder
    // of /tmp made for this program alone, 0700), created for this call alone under an
    // unpredictable name korvane-XXXXXX.html, readable and writable by the user only (0600).
    // `path` gets its name. Its name is kept in the record of this run in that folder
    // (korvane-PID-XXXXXX.lock, locked while the program runs), from which a later start
    // removes it should this program end without doing so. Fails with the message of a file or
    // folder that cannot be created, and leaves no file.
    Outcome Write(std::string_view page, std::string& path);

private:
    struct Named {
        std::string path;
        int slot;  // where an ending signal finds its name
    };
    struct Record {
        std::string folder;
        Named file;
        int fd;  // open, and locked, while the program runs
    };
    // The folder for the next copy; makes the private folder the first time it is needed.
    Outcome Folder(std::string& folder);
    // Adds the copy `name` (in `folder`) to that folder's record, made the first time.
    int Note(const std::string& folder, const std::string& name, std::string& failed);

    std::vector<Named> m_copies;
    std::vector<Record> m_records;
    std::optional<Named> m_privateFolder;
};

}  // namespace korvane
