#include "core/page/ByteSink.h"

#include "core/io/FileIo.h"

namespace korvane {

ByteSink::ByteSink(int fd) : m_buffer(m_own), m_fd(fd) { m_own.reserve(kChunk + 4096); }

ByteSink::~ByteSink() = default;

bool ByteSink::Flush() {
    if (m_fd < 0) return true;
    if (m_error == 0) m_error = WriteAll(m_fd, m_buffer);
    m_buffer.clear();
    return m_error == 0;
}

}  // namespace korvane
