#include "core/io/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/io/FileIo.h"
#include "core/io/SystemError.h"

namespace korvane {

namespace {

// The file a path names once its symbolic links are followed; the path itself when it names
// nothing yet (or a link to nothing, which is then replaced).
std::string LinkTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string target(real);
    std::free(real);
    return target;
}

// The folder of `path`, for syncing the rename.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Outcome AtomicFile::Open() {
    Abort();
    m_target = LinkTarget(m_path);
    m_temporary = m_target + ".XXXXXX";
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        int err = errno;
        m_temporary.clear();
        return {Failure::Write, CannotCreateMessage(m_path, err)};
    }
    // A new file gets the usual permissions; a replaced one keeps those it had.
    struct stat old {};
    mode_t mode;
    if (::stat(m_target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            Abort();
            return {Failure::Write, CannotCreateMessage(m_path, EISDIR)};
        }
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
    return {};
}

Outcome AtomicFile::Commit(int writeError) {
    int err = writeError;
    // The data reaches the disk before the name does, so a crash cannot leave an empty page.
    if (err == 0 && m_fd >= 0 && ::fsync(m_fd) != 0) err = errno;
    if (m_fd >= 0 && ::close(m_fd) != 0 && err == 0) err = errno;
    m_fd = -1;
    if (err == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) err = errno;
    if (err != 0) {
        Abort();
        return {Failure::Write, CannotCreateMessage(m_path, err)};
    }
    m_temporary.clear();
    // The rename itself is made lasting by syncing the folder; a folder that cannot be
    // opened or synced leaves the page in place all the same.
    int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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
    if (!opened.ok()) return opened;
    return file.Commit(WriteAll(file.Fd(), bytes));
}

}  // namespace korvane
