// The page's output buffer streaming to a descriptor: bytes in order across many chunks (written
// on a thread of their own), the first failed write ends the writing, a full file's end is held,
// and a sink that goes mid-stream has written what it handed on.
#include "core/page/ByteSink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/TestUtil.h"

using namespace korvane;
using korvane::test::ReadFile;
using korvane::test::TempDir;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Built without threads, the sink writes in the caller's thread: a pipe's reader that started
// late would never be read from, so it starts at once.
#ifdef KORVANE_NO_THREADS
constexpr bool kReaderStartsLate = false;
#else
constexpr bool kReaderStartsLate = true;
#endif

// `size` bytes that differ from place to place, so that a chunk out of place or lost shows.
std::string Bytes(std::size_t size, std::uint32_t seed = 932) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Puts `bytes` into `sink` in pieces of many sizes (a byte, a few, more than a chunk at once),
// through each of the ways a page writer puts its text.
void PutInPieces(ByteSink& sink, std::string_view bytes) {
    static const std::size_t sizes[] = {1, 7, 4096, 65537, 3, 1500000, 200, 1};
    for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
        const std::string_view piece = bytes.substr(at, sizes[k % std::size(sizes)]);
        switch (k % 3) {
            case 0: sink.Put(piece); break;
            case 1:
                if (piece.size() == 1) sink.Put(piece[0]);
                else sink.Put(piece);
                break;
            default: sink.PutWith([&](std::string& buffer) { buffer.append(piece); }); break;
        }
        at += piece.size();
    }
}

// The read end of a pipe, read to its end on a thread of its own once `Start` is called.
class PipeReader {
public:
    PipeReader() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        readFd = fds[0];
        writeFd = fds[1];
        m_thread = std::thread([this] {
            while (!m_start.load()) std::this_thread::yield();
            char buffer[65536];
            for (ssize_t n; (n = ::read(readFd, buffer, sizeof buffer)) != 0;) {
                if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
                else if (errno != EINTR) break;
            }
        });
    }
    void Start() { m_start = true; }
    // Closes the write end and waits for the reader to have read everything.
    const std::string& Finish() {
        Start();
        if (writeFd >= 0) ::close(writeFd);
        writeFd = -1;
        m_thread.join();
        return received;
    }
    ~PipeReader() {
        if (m_thread.joinable()) Finish();
        ::close(readFd);
    }
    int readFd = -1;
    int writeFd = -1;
    std::string received;

private:
    std::atomic<bool> m_start{!kReaderStartsLate};
    std::thread m_thread;
};

// Ignores SIGPIPE while it lives, as the converter does not: a write to a pipe without a reader
// then fails with EPIPE.
struct NoSigpipe {
    struct sigaction old {};
    NoSigpipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &old);
    }
    ~NoSigpipe() { ::sigaction(SIGPIPE, &old, nullptr); }
};

// Files of this process may grow to `bytes` at most while it lives; past that a write fails
// with EFBIG (SIGXFSZ ignored), as on a full disk.
struct FileSizeLimit {
    rlimit old{};
    struct sigaction oldAction {};
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &oldAction);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::sigaction(SIGXFSZ, &oldAction, nullptr);
    }
};

}  // namespace

// Many chunks go out in order, to a file and to a pipe whose reader starts late (the queue
// fills and the writer waits); once Flush returns, the descriptor is the caller's again.
TEST(ByteSink, ChunksGoOutInOrderAndFlushWaitsForAll) {
    const std::string bytes = Bytes(9 * kMiB + 12345);
    {
        SCOPED_TRACE("a file, written back as it goes");
        TempDir dir;
        const int fd = ::open((dir / "page").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        {
            ByteSink sink(fd);
            sink.WriteBackAsItGoes();
            PutInPieces(sink, bytes);
            EXPECT_TRUE(sink.Flush());
            EXPECT_EQ(sink.Error(), 0);
            // Written by the caller right after Flush: it must come after every byte put.
            ASSERT_EQ(::write(fd, "|end", 4), 4);
            PutInPieces(sink, bytes.substr(0, 3 * kMiB));
            EXPECT_TRUE(sink.Flush());
        }
        ::close(fd);
        EXPECT_TRUE(ReadFile(dir / "page") == bytes + "|end" + bytes.substr(0, 3 * kMiB));
    }
    {
        SCOPED_TRACE("a pipe read late");
        PipeReader reader;
        {
            ByteSink sink(reader.writeFd);
            // A chunk or two handed on: the writer waits on the pipe, the caller does not yet.
            PutInPieces(sink, std::string_view(bytes).substr(0, 2 * kMiB));
            reader.Start();
            PutInPieces(sink, std::string_view(bytes).substr(2 * kMiB));
            EXPECT_TRUE(sink.Flush());
        }
        const std::string& received = reader.Finish();
        EXPECT_EQ(received.size(), bytes.size());
        EXPECT_TRUE(received == bytes);
    }
}

// A descriptor that cannot be written: Flush says so with the first write's errno, every time.
TEST(ByteSink, FailedWriteIsReportedWithItsErrno) {
    NoSigpipe noSigpipe;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    struct Case {
        const char* name;
        int fd;
        std::size_t size;
        int error;
    } cases[] = {
        {"a pipe without a reader, within a chunk", fds[1], 1000, EPIPE},
        {"a pipe without a reader, many chunks", fds[1], 5 * kMiB + 3, EPIPE},
        {"a full device, many chunks", full, 5 * kMiB + 3, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteSink sink(c.fd);
        PutInPieces(sink, Bytes(c.size));
        EXPECT_FALSE(sink.Flush());
        EXPECT_EQ(sink.Error(), c.error);
        sink.Put(Bytes(2 * kMiB));
        EXPECT_FALSE(sink.Flush());
        EXPECT_EQ(sink.Error(), c.error);
    }
    ::close(fds[1]);
    ::close(full);
}

// A descriptor that fails once and could be written again (a non-blocking pipe that was full,
// then emptied): nothing is written after the failure, so what arrived is where the page began.
TEST(ByteSink, NothingIsWrittenAfterTheFirstFailure) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    const std::string bytes = Bytes(6 * kMiB);
    auto drain = [&] {
        std::string got;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
        return got;
    };
    std::string arrived;
    {
        ByteSink sink(fds[1]);
        PutInPieces(sink, std::string_view(bytes).substr(0, 3 * kMiB / 2));
        EXPECT_FALSE(sink.Flush());
        EXPECT_EQ(sink.Error(), EAGAIN);
        arrived = drain();
        // The pipe has room again: chunks written now would arrive.
        PutInPieces(sink, std::string_view(bytes).substr(3 * kMiB / 2));
        EXPECT_FALSE(sink.Flush());
        EXPECT_EQ(sink.Error(), EAGAIN);
    }
    EXPECT_FALSE(arrived.empty());
    EXPECT_TRUE(bytes.compare(0, arrived.size(), arrived) == 0);
    EXPECT_EQ(drain(), "");
    ::close(fds[0]);
    ::close(fds[1]);
}

// A scratch file that fills (a file size limit stands for the full disk): the file holds what
// fit and `rest` the rest, in order, on whichever thread the chunk that did not fit was
// written; past the bound the sink fails as the write did.
TEST(ByteSink, WhatDoesNotFitIsHeldUpToItsBound) {
    const std::string bytes = Bytes(6 * kMiB + 777);
    const std::size_t fits = 5 * kMiB / 2 + 11;
    struct Case {
        const char* name;
        std::size_t bound;
        bool whole;
    } cases[] = {
        {"the rest within the bound", 8 * kMiB, true},
        {"the rest past the bound", 2 * kMiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const int fd = ::open((dir / "spool").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string rest;
        bool flushed = false;
        int error = -1;
        {
            FileSizeLimit limit(fits);
            ByteSink sink(fd);
            sink.HoldWhatDoesNotFit(rest, c.bound);
            PutInPieces(sink, bytes);
            flushed = sink.Flush();
            error = sink.Error();
        }
        ::close(fd);
        const std::string file = ReadFile(dir / "spool");
        EXPECT_EQ(file.size(), fits);
        EXPECT_EQ(flushed, c.whole);
        EXPECT_EQ(error, c.whole ? 0 : ENOSPC);
        if (c.whole) {
            EXPECT_EQ(rest.size(), bytes.size() - fits);
            EXPECT_TRUE(file + rest == bytes);
        } else {
            EXPECT_LE(rest.size(), c.bound);
            EXPECT_TRUE(bytes.compare(0, file.size() + rest.size(), file + rest) == 0);
        }
    }
}

// A sink that goes mid-stream (a page abandoned by an exception) waits for its writer: the
// chunks it handed on are all written, in order, before it is gone, while the reader is slow.
TEST(ByteSink, SinkGoneMidStreamHasWrittenWhatItHandedOn) {
    // Two chunks handed on, as many as the queue takes without the caller waiting for the reader.
    const std::string bytes = Bytes(3 * kMiB);
    PipeReader reader;
    {
        ByteSink sink(reader.writeFd);
        PutInPieces(sink, bytes);
        // The writer waits on the full pipe with a chunk queued; the reader starts as the sink goes.
        reader.Start();
    }
    const std::string& received = reader.Finish();
    // All but what was still being filled: less than one chunk.
    EXPECT_GT(received.size() + kMiB, bytes.size());
    EXPECT_TRUE(bytes.compare(0, received.size(), received) == 0);
}
