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

std::string BrowserCopyFolder() {
    // The runtime folder is the user's alone (0700) and usually in memory; it is taken only as
    // the XDG base directory rules allow: absolute, a folder, owned by the user.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return runtime;
    }
    // The temporary folder: TMPDIR when it is an absolute path, else /tmp. A TMPDIR that names
    // no folder is a failure to report, not a reason to write somewhere else.
    if (const char* temp = std::getenv("TMPDIR"); temp != nullptr && temp[0] == '/') return temp;
    return "/tmp";
}

BrowserCopies::~BrowserCopies() {
    for (const Copy& copy : m_copies) {
        EndingSignalsHeld held;
        ::unlink(copy.path.c_str());
        temporary_names::Release(copy.slot);
    }
}

Outcome BrowserCopies::Write(std::string_view page, std::string& path) {
    static constexpr char kSuffix[] = ".html";
    const std::string pattern = BrowserCopyFolder() + "/korvane-XXXXXX" + kSuffix;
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
        return Outcome::Failed(Failure::Write, CannotCreateMessage(pattern, err));
    }
    // mkostemps makes it 0600 already; said once more so that the mode does not hang on that.
    err = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    if (err == 0) err = WriteAll(fd, page);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        EndingSignalsHeld held;
        ::unlink(name.c_str());
        temporary_names::Release(slot);
        return Outcome::Failed(Failure::Write, CannotCreateMessage(name, err));
    }
    m_copies.push_back({name, slot});
    path = name;
    return Outcome::Success();
}

}  // namespace korvane
