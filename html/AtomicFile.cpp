/*
 * Puts new contents in place with a rename, so the target path holds either the old file or the
 * complete new one. Open creates the temporary file, the caller writes to its descriptor, and
 * Commit receives the errno of those writes and renames only if it is 0. Abort is the shared
 * cleanup for Open, a failed Commit and the destructor.
 */
#include "html/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "app/SystemError.h"

namespace korvane {

Outcome AtomicFile::Open() {
    Abort();
    // A file over the size limit must fail its write, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    m_temporary = m_path + ".XXXXXX";
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        int err = errno;
        m_temporary.clear();
        return {false, CannotCreateMessage(m_path, err)};
    }
    // A new file gets the usual permissions; a replaced one keeps those it had.
    struct stat old {};
    mode_t mode;
    if (::stat(m_path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            Abort();
            return {false, CannotCreateMessage(m_path, EISDIR)};
        }
        mode = old.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
    return {};
}

Outcome AtomicFile::Commit(int writeError) {
    int err = writeError;
    // Closing can report a late write error; an earlier error takes precedence.
    if (m_fd >= 0 && ::close(m_fd) != 0 && err == 0) err = errno;
    m_fd = -1;
    if (err == 0 && ::rename(m_temporary.c_str(), m_path.c_str()) != 0) err = errno;
    if (err != 0) {
        Abort();
        return {false, CannotCreateMessage(m_path, err)};
    }
    // The temporary name no longer exists after the rename; clearing it leaves the destructor's
    // Abort nothing to unlink.
    m_temporary.clear();
    return {};
}

void AtomicFile::Abort() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

Outcome WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFile file(path);
    Outcome opened = file.Open();
    if (!opened.ok) return opened;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = ::write(file.Fd(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        // A write may take fewer bytes than asked, so continue after those taken.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return file.Commit(err);
}

}  // namespace korvane
