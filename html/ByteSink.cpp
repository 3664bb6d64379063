/*
 * Drains a byte buffer into a file descriptor, carrying on after short or interrupted writes.
 */
#include "html/ByteSink.h"

#include <unistd.h>

#include <cerrno>

namespace korvane {

ByteSink::ByteSink(int fd) : m_buffer(m_own), m_fd(fd) { m_own.reserve(kChunk + 4096); }

ByteSink::~ByteSink() = default;

bool ByteSink::Flush() {
    // Without a descriptor the bytes simply stay in the buffer.
    if (m_fd < 0) return true;
    const char* p = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0 && m_error == 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Emptied even on failure: while m_error is set, later calls drop their bytes and return
    // false.
    m_buffer.clear();
    return m_error == 0;
}

}  // namespace korvane
