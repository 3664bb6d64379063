#include "core/io/Spool.h"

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

int Spool::CopyTo(int to) const {
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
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
