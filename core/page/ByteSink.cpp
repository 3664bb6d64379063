#include "core/page/ByteSink.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "core/io/EndingSignals.h"
#include "core/io/FileIo.h"
#include "core/io/Processors.h"

namespace korvane {

// The writing thread and its queue of full chunks. The caller fills one buffer while the thread
// writes the ones queued; a written buffer is the one the caller fills next, so the sink's
// memory stays at a few chunks however long the text.
class ByteSink::Writer {
public:
    explicit Writer(ByteSink& sink) : m_sink(sink) {
        // Made with the ending signals blocked, so that they still come to the threads they came
        // to before (see EndingSignalsHeld).
        sigset_t ending, old;
        sigemptyset(&ending);
        for (int sig : kEndingSignals) sigaddset(&ending, sig);
        ::pthread_sigmask(SIG_BLOCK, &ending, &old);
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (...) {
            ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
            throw;
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    // Writes what is queued, then stops.
    ~Writer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Queues `full` (waiting while the queue is full) and leaves in it an empty buffer to fill
    // (one written before, where there is one). Once a write failed, nothing more is queued.
    void Queue(std::string& full) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queued < kQueued || m_failed; });
        if (m_failed) {
            full.clear();
            return;
        }
        std::swap(m_queue[(m_first + m_queued) % kQueued], full);
        ++m_queued;
        lock.unlock();
        m_changed.notify_all();
    }
    // Waits until every chunk queued is written.
    void Drain() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queued == 0 && !m_busy; });
    }

private:
    // Two chunks queued (one of them being written) and the one the caller fills: writing and
    // making the text overlap without the sink holding more than three chunks.
    static constexpr int kQueued = 2;

    void Run() noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_queued > 0 || m_stop; });
            if (m_queued == 0) return;
            std::string& chunk = m_queue[m_first];
            m_busy = true;
            lock.unlock();
            // The chunk is this thread's until it is taken off the queue below.
            m_sink.WriteOut(chunk);
            const bool failed = m_sink.m_error != 0;
            // Emptied, it keeps its room for the caller to fill again.
            chunk.clear();
            lock.lock();
            m_first = (m_first + 1) % kQueued;
            --m_queued;
            m_busy = false;
            m_failed = failed;
            m_changed.notify_all();
        }
    }

    ByteSink& m_sink;
    std::string m_queue[kQueued];
    int m_first = 0;
    int m_queued = 0;
    bool m_busy = false;   // a chunk is being written
    bool m_failed = false; // a write failed: nothing more is queued
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

ByteSink::ByteSink(std::string& target) : m_buffer(target) {}

// The spare 4096 bytes let a Put of up to that size cross kChunk without reallocating.
ByteSink::ByteSink(int fd) : m_buffer(m_own), m_fd(fd) { m_own.reserve(kChunk + 4096); }

ByteSink::~ByteSink() = default;

void ByteSink::WriteBackAsItGoes() {
    if (m_writer) m_writer->Drain();
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0) return;
    m_writeBack = true;
    m_writtenBack = m_written = static_cast<std::size_t>(at);
}

void ByteSink::HoldWhatDoesNotFit(std::string& rest, std::size_t bound) {
    if (m_writer) m_writer->Drain();
    m_rest = &rest;
    m_restBound = bound;
}

void ByteSink::HandOn() {
#ifndef KORVANE_NO_THREADS
    if (!m_writer && m_tryThread) {
        // The thread takes a stack (8 MiB) and the three chunks it writes from: under a tight
        // limit on the address space the page is written in this thread, as where no thread
        // can be had.
        if (ThreadsThatFit(1, (std::size_t{8} << 20) + 3 * kChunk, false) < 1) m_tryThread = false;
    }
    if (!m_writer && m_tryThread) {
        try {
            m_writer = std::make_unique<Writer>(*this);
        } catch (const std::system_error&) {
            // No thread to be had: the chunks are written in this one.
            m_tryThread = false;
        } catch (const std::bad_alloc&) {
            m_tryThread = false;
        }
    }
    if (m_writer) {
        m_writer->Queue(m_buffer);
        if (m_buffer.capacity() < kChunk) m_buffer.reserve(kChunk + 4096);
        return;
    }
#else
    (void)m_tryThread;  // a build without threads never tries one
#endif
    WriteOut(m_buffer);
    m_buffer.clear();
}

bool ByteSink::Flush() {
    if (m_fd < 0) return true;
    if (m_writer) m_writer->Drain();
    WriteOut(m_buffer);
    m_buffer.clear();
    return m_error == 0;
}

void ByteSink::WriteOut(std::string_view bytes) {
    if (m_error != 0) return;
    if (m_rest != nullptr) {
        while (!m_holding && !bytes.empty()) {
            const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n >= 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                m_written += static_cast<std::size_t>(n);
            } else if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                m_holding = true;
            } else if (errno != EINTR) {
                m_error = errno;
                return;
            }
        }
        if (m_holding) {
            if (m_rest->size() + bytes.size() > m_restBound) m_error = ENOSPC;
            else m_rest->append(bytes);
        }
        return;
    }
    m_error = WriteAll(m_fd, bytes);
    m_written += bytes.size();
    if (m_writeBack && m_error == 0 && m_written - m_writtenBack >= kWriteBackStep) {
        // Only starts the writing; a file system that cannot is written back by fsync alone
        // (as is every file of the browser's page, whose system has no such call).
#ifndef __EMSCRIPTEN__
        (void)::sync_file_range(m_fd, static_cast<off_t>(m_writtenBack), static_cast<off_t>(m_written - m_writtenBack),
                                SYNC_FILE_RANGE_WRITE);
#endif
        m_writtenBack = m_written;
    }
}

}  // namespace korvane
