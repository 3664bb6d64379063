#include "core/io/Spool.h"

#if __has_include(<sys/sendfile.h>)
#include <sys/sendfile.h>
#define KORVANE_HAS_SENDFILE 1
#endif
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"

namespace korvane {

Spool::Spool(bool wanted) : fd(wanted ? OpenScratchFile() : -1) {}

Spool::~Spool() {
    if (fd >= 0) ::close(fd);
}

int Spool::Restart() {
    held.clear();
    return ::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 ? errno : 0;
}

int Spool::CopyTo(int to) const {
    if (int err = CopyFileTo(to)) return err;
    return WriteAll(to, held);
}

int Spool::CopyFileTo(int to) const {
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    // The kernel copies the page itself where it can (into a pipe or /dev/null without a copy
    // at all); where the target takes no such copy, the bytes go through a buffer from where
    // that stopped.
#ifdef KORVANE_HAS_SENDFILE
    for (;;) {
        const ssize_t n = ::sendfile(to, fd, nullptr, std::size_t{1} << 30);
        if (n > 0) continue;
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        break;
    }
#endif
    std::string buffer(std::size_t{1} << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (int err = WriteAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return err;
    }
}

}  // namespace korvane
