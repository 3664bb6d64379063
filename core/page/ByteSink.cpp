#include "core/page/ByteSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/io/FileIo.h"

namespace korvane {

ByteSink::ByteSink(int fd) : m_buffer(m_own), m_fd(fd) { m_own.reserve(kChunk + 4096); }

ByteSink::~ByteSink() = default;

void ByteSink::WriteBackAsItGoes() {
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0) return;
    m_writeBack = true;
    m_writtenBack = m_written = static_cast<std::size_t>(at);
}

bool ByteSink::Flush() {
    if (m_fd < 0) return true;
    if (m_rest != nullptr && m_error == 0) {
        std::string_view left = m_buffer;
        while (!m_holding && !left.empty()) {
            const ssize_t n = ::write(m_fd, left.data(), left.size());
            if (n >= 0) {
                left.remove_prefix(static_cast<std::size_t>(n));
                m_written += static_cast<std::size_t>(n);
            } else if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                m_holding = true;
            } else if (errno != EINTR) {
                m_error = errno;
                break;
            }
        }
        if (m_holding && m_error == 0) {
            if (m_rest->size() + left.size() > m_restBound) m_error = ENOSPC;
            else m_rest->append(left);
        }
        m_buffer.clear();
        return m_error == 0;
    }
    if (m_error == 0) m_error = WriteAll(m_fd, m_buffer);
    m_written += m_buffer.size();
    m_buffer.clear();
    if (m_writeBack && m_error == 0 && m_written - m_writtenBack >= kWriteBackStep) {
        // Only starts the writing; a file system that cannot is written back by fsync alone
        // (as is every file of the browser's page, whose system has no such call).
#ifndef __EMSCRIPTEN__
        (void)::sync_file_range(m_fd, static_cast<off_t>(m_writtenBack), static_cast<off_t>(m_written - m_writtenBack),
                                SYNC_FILE_RANGE_WRITE);
#endif
        m_writtenBack = m_written;
    }
    return m_error == 0;
}

}  // namespace korvane
