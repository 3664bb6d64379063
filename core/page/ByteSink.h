// An output buffer that either collects the whole text or streams it to a file descriptor.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class ByteSink {
public:
    // Collects everything into `target`.
    explicit ByteSink(std::string& target);
    // Streams to `fd` in chunks; nothing is written once a write has failed. Once the text fills a
    // chunk, the chunks are written on a thread of their own (a few chunks queued at most, the
    // caller waiting when that many are), so that making the text and writing it overlap; where
    // no thread can be had (or the core is built without threads), they are written in the
    // caller's thread.
    explicit ByteSink(int fd);
    // Writes the chunks handed on so far (not what is still buffered: that takes Flush), then
    // stops the writing thread.
    ~ByteSink();
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    void Put(std::string_view bytes) {
        m_buffer.append(bytes);
        if (m_fd >= 0 && m_buffer.size() >= kChunk) HandOn();
    }
    void Put(char c) {
        m_buffer.push_back(c);
        if (m_fd >= 0 && m_buffer.size() >= kChunk) HandOn();
    }
    // Lets `write` append to the buffer itself (a callable taking std::string&), so that text
    // made for the output takes no copy of its own.
    template <class Write>
    void PutWith(Write&& write) {
        write(m_buffer);
        if (m_fd >= 0 && m_buffer.size() >= kChunk) HandOn();
    }
    // For a file that is made durable (fsync) once written: the disk starts writing what was
    // written as it goes, so that the fsync at the end waits for the last of it only.
    void WriteBackAsItGoes();
    // For a scratch file that may fill: once a write fails for lack of room, what did not fit and
    // all that comes after it is held in `rest` instead, up to `bound` bytes; past that the sink
    // fails as the write did. `rest` is the sink's until Flush returns.
    void HoldWhatDoesNotFit(std::string& rest, std::size_t bound);
    // Writes what is buffered and waits until everything put is written (or held): the
    // descriptor may then be written, rewound or truncated by others. False once any write
    // failed (the errno of the first failure kept in Error()).
    bool Flush();
    int Error() const { return m_error; }

private:
    class Writer;
    static constexpr std::size_t kChunk = 1 << 20;
    // Sends a full buffer on: to the writing thread, or written here.
    void HandOn();
    // Writes `bytes` to the descriptor (or holds them, see HoldWhatDoesNotFit), unless a write
    // failed before; in the writing thread while there is one.
    void WriteOut(std::string_view bytes);

    std::string m_own;
    std::string& m_buffer = m_own;
    static constexpr std::size_t kWriteBackStep = std::size_t{8} << 20;
    int m_fd = -1;
    // The state below is the writing thread's while it runs; the caller reads it after Flush.
    int m_error = 0;
    bool m_writeBack = false;
    std::string* m_rest = nullptr;  // see HoldWhatDoesNotFit
    std::size_t m_restBound = 0;
    bool m_holding = false;         // the file is full: the bytes go to *m_rest
    std::size_t m_written = 0;      // the file's bytes up to the end of the last write
    std::size_t m_writtenBack = 0;  // the bytes whose writing back was started
    bool m_tryThread = true;        // no thread was refused yet
    std::unique_ptr<Writer> m_writer;
};

}  // namespace korvane
