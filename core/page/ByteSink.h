// An output buffer that either collects the whole text or streams it to a file descriptor.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

class ByteSink {
public:
    // Collects everything into `target`.
    explicit ByteSink(std::string& target) : m_buffer(target) {}
    // Streams to `fd` in chunks; nothing is written once a write has failed.
    explicit ByteSink(int fd);
    ~ByteSink();
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    void Put(std::string_view bytes) {
        m_buffer.append(bytes);
        if (m_fd >= 0 && m_buffer.size() >= kChunk) Flush();
    }
    void Put(char c) {
        m_buffer.push_back(c);
        if (m_fd >= 0 && m_buffer.size() >= kChunk) Flush();
    }
    // Lets `write` append to the buffer itself (a callable taking std::string&), so that text
    // made for the output takes no copy of its own.
    template <class Write>
    void PutWith(Write&& write) {
        write(m_buffer);
        if (m_fd >= 0 && m_buffer.size() >= kChunk) Flush();
    }
    // Writes what is buffered; false once any write failed (errno kept in Error()).
    bool Flush();
    int Error() const { return m_error; }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    std::string m_own;
    std::string& m_buffer = m_own;
    int m_fd = -1;
    int m_error = 0;
};

}  // namespace korvane
