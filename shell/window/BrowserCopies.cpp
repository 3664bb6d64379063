#include "shell/window/BrowserCopies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/io/EndingSignals.h"
#include "core/io/FileIo.h"
#include "core/io/SystemError.h"

namespace korvane {

bool FolderIsTheUsers(const char* folder) {
    if (folder == nullptr || folder[0] != '/') return false;
    struct stat st {};
    if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // In a folder that others may write, without the sticky bit, another user can rename the
    // copy away and put a page of theirs in its place, which the browser then opens.
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (st.st_mode & S_ISVTX) != 0;
    if (st.st_uid == ::getuid()) return !othersWrite || sticky;
    // The owner of a sticky folder may still remove anything in it: only root's will do.
    return st.st_uid == 0 && sticky;
}

std::optional<std::string> BrowserCopyFolder() {
    // The runtime folder is the user's alone (0700) and usually in memory, as the XDG base
    // directory rules have it; the temporary folder is held to the same test.
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* folder = std::getenv(name);
        if (FolderIsTheUsers(folder)) return std::string(folder);
    }
    return std::nullopt;
}

BrowserCopies::~BrowserCopies() {
    for (const Copy& copy : m_copies) {
        EndingSignalsHeld held;
        ::unlink(copy.path.c_str());
        temporary_names::Release(copy.slot);
    }
    if (m_privateFolder) {
        EndingSignalsHeld held;
        ::rmdir(m_privateFolder->path.c_str());
        temporary_names::Release(m_privateFolder->slot);
    }
}

Outcome BrowserCopies::Folder(std::string& folder) {
    if (std::optional<std::string> chosen = BrowserCopyFolder()) {
        folder = *chosen;
        return Outcome::Success();
    }
    if (!m_privateFolder) {
        // /tmp is root's and sticky; the new folder is made under a random name, 0700, so
        // only this user can add, rename or remove anything in it.
        const std::string pattern = "/tmp/korvane-XXXXXX";
        std::string name = pattern;
        const int slot = temporary_names::Claim();
        int err = 0;
        {
            EndingSignalsHeld held;
            if (::mkdtemp(name.data()) == nullptr) err = errno;
            else temporary_names::Fill(slot, name);
        }
        if (err != 0) {
            temporary_names::Release(slot);
            return CannotCreate(pattern, err);
        }
        m_privateFolder = Copy{name, slot};
    }
    folder = m_privateFolder->path;
    return Outcome::Success();
}

Outcome BrowserCopies::Write(std::string_view page, std::string& path) {
    static constexpr char kSuffix[] = ".html";
    std::string folder;
    if (Outcome chosen = Folder(folder); !chosen.ok()) return chosen;
    const std::string pattern = folder + "/korvane-XXXXXX" + kSuffix;
    std::string name = pattern;
    m_copies.reserve(m_copies.size() + 1);
    const int slot = temporary_names::Claim();
    int fd = -1;
    int err = 0;
    {
        // The name is filed before an ending signal can act on the new file.
        EndingSignalsHeld held;
        // O_EXCL with a random name: a new file that no one else has opened or linked.
        fd = ::mkostemps(name.data(), static_cast<int>(sizeof kSuffix - 1), O_CLOEXEC);
        err = errno;
        if (fd >= 0) temporary_names::Fill(slot, name);
    }
    if (fd < 0) {
        temporary_names::Release(slot);
        return CannotCreate(pattern, err);
    }
    // mkostemps makes it 0600 already; said once more so that the mode does not hang on that.
    err = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    if (err == 0) err = WriteAll(fd, page);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        EndingSignalsHeld held;
        ::unlink(name.c_str());
        temporary_names::Release(slot);
        return CannotCreate(name, err);
    }
    m_copies.push_back({name, slot});
    path = name;
    return Outcome::Success();
}

}  // namespace korvane
