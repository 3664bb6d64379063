/*
 * Moves whole buffers through a descriptor: both loops repeat a call that a signal interrupted and
 * stop at any other error.
 */
#include "core/io/FileIo.h"

#include <unistd.h>

#include <cerrno>

namespace korvane {

int WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

int ReadAll(int fd, std::string& out) {
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A read of zero bytes is the end of the input, the loop's only way to succeed.
        if (n == 0) return 0;
        out.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace korvane
