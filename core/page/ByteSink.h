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
    // For a file that is made durable (fsync) once written: the disk starts writing what was
    // written as it goes, so that the fsync at the end waits for the last of it only.
    void WriteBackAsItGoes();
    // For a scratch file that may fill: once a write fails for lack of room, what did not fit and
    // all that comes after it is held in `rest` instead, up to `bound` bytes; past that the sink
    // fails as the write did.
    void HoldWhatDoesNotFit(std::string& rest, std::size_t bound) {
        m_rest = &rest;
        m_restBound = bound;
    }
    // Writes what is buffered; false once any write failed (errno kept in Error()).
    bool Flush();
    int Error() const { return m_error; }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    std::string m_own;
    std::string& m_buffer = m_own;
    static constexpr std::size_t kWriteBackStep = std::size_t{8} << 20;
    int m_fd = -1;
    int m_error = 0;
    bool m_writeBack = false;
    std::string* m_rest = nullptr;  // see HoldWhatDoesNotFit
    std::size_t m_restBound = 0;
    bool m_holding = false;         // the file is full: the bytes go to *m_rest
    std::size_t m_written = 0;      // the file's bytes up to the end of the last write
    std::size_t m_writtenBack = 0;  // the bytes whose writing back was started
};

}  // namespace korvane
