#include "core/page/ByteSink.h"

#include <fcntl.h>
#include <unistd.h>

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
