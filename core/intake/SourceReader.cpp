#include "core/intake/SourceReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/io/SystemError.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

constexpr std::size_t kSlack = 100;  // zero bytes after the bytes held
constexpr std::size_t kChunk = std::size_t{1} << 20;  // bytes asked for by one read
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Idle: a pipe or device gave nothing for as long as its reader may wait.
enum class ReadStatus { Done, TooLarge, NoMemory, Failed, Idle };

Outcome ReadFailed() { return FailWith(Message::CannotRead); }

// The failure a status other than Done reports.
Outcome ReadStatusFailure(ReadStatus status) {
    switch (status) {
        case ReadStatus::TooLarge: return FailWith(Message::TooLarge);
        case ReadStatus::NoMemory: return OutOfMemory();
        case ReadStatus::Idle: return FailWith(Message::InputIdle);
        default: return ReadFailed();
    }
}

using Stop = TextStop;

}  // namespace

ReadBuffer::~ReadBuffer() {
    if (m_map) ::munmap(m_map, m_capacity);
}

std::size_t ReadBuffer::Room() const { return m_capacity - kSlack - m_length; }

bool ReadBuffer::Reserve(std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t total = (bytes + kSlack + page - 1) / page * page;
    if (total <= m_capacity) return true;
    void* base = m_map ? ::mremap(m_map, m_capacity, total, MREMAP_MAYMOVE)
                       : ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    // Large pages fill hundreds of megabytes several times faster, where the system has them.
    ::madvise(base, total, MADV_HUGEPAGE);
    m_map = static_cast<char*>(base);
    m_capacity = total;
    return true;
}

bool ReadBuffer::Append(std::string_view bytes) {
    if (!Reserve(m_length + bytes.size())) return false;
    if (!bytes.empty()) std::memcpy(m_map + m_length, bytes.data(), bytes.size());
    m_length += bytes.size();
    return true;
}

void ReadBuffer::Free() {
    if (m_map) ::munmap(m_map, m_capacity);
    m_map = nullptr;
    m_capacity = 0;
    m_length = 0;
}

char* ReadBuffer::Release(std::size_t& capacity) {
    char* map = m_map;
    capacity = m_capacity;
    m_map = nullptr;
    m_capacity = 0;
    m_length = 0;
    return map;
}

ssize_t ReadSome(int fd, char* to, std::size_t size, int idleMilliseconds) {
    // A pipe without a writer yet shows no data until one comes, so a bounded wait asks first.
    if (idleMilliseconds >= 0) {
        struct pollfd p {fd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&p, 1, idleMilliseconds)) < 0 && errno == EINTR) {}
        if (ready == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
    for (;;) {
        ssize_t n = ::read(fd, to, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        struct pollfd p {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, idleMilliseconds);
        if (ready < 0 && errno != EINTR) return -1;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
}

int OpenInput(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }

Message OpenErrorMessage(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:  // a part of the path that is no folder: the file does not exist either
            return Message::NoSuchFile;
        case EMFILE:
            return Message::TooManyOpenFiles;
        case EACCES:
            return Message::AccessDenied;
        default:
            return Message::CannotRead;
    }
}

namespace {

// Reads `fd` from its start into `buf`: to its end, to the `size` a regular file has (0: not
// known), or through the chunk where `stop` is first met. The file is read, never mapped: a
// mapping of the file itself kills the program with SIGBUS at the next touch of the text once
// another program truncates or rewrites the file, or its disk fails. Reading `limit` bytes
// without meeting the stop is TooLarge: nothing after can be used.
ReadStatus ReadUntil(int fd, std::size_t size, std::size_t limit, Stop stop, ReadBuffer& buf, int idleMilliseconds) {
    const std::size_t want = size ? std::min(size, limit) : limit;
    // Memory is asked for as the text grows, so that a short text at the start of a large file
    // (with the rest past its end) does not take the file's size in address space.
    if (!buf.Reserve(std::min(want, kChunk * 64))) return ReadStatus::NoMemory;
    std::size_t scanned = 0;
    while (buf.View().size() < want) {
        const std::size_t length = buf.View().size();
        if (buf.Room() == 0 && !buf.Reserve(std::min(want, 2 * length))) return ReadStatus::NoMemory;
        ssize_t n = ReadSome(fd, buf.End(), std::min({buf.Room(), want - length, kChunk}), idleMilliseconds);
        if (n < 0) return errno == ETIMEDOUT ? ReadStatus::Idle : ReadStatus::Failed;
        if (n == 0) break;  // the end, or a file that has become shorter since its size was taken
        buf.Added(static_cast<std::size_t>(n));
        const std::string_view held = buf.View();
        bool stopped = false;
        if (stop == Stop::None) {
            continue;
        } else if (stop == Stop::ZeroByte) {
            stopped = std::memchr(held.data() + scanned, 0, held.size() - scanned) != nullptr;
            scanned = held.size();
        } else {
            // Code units start at even offsets; an odd last byte waits for its partner.
            for (; scanned + 1 < held.size() && !stopped; scanned += 2) stopped = held[scanned] == 0 && held[scanned + 1] == 0;
        }
        if (stopped) return ReadStatus::Done;
    }
    return buf.View().size() >= limit ? ReadStatus::TooLarge : ReadStatus::Done;
}

// Whether everything after a text's end is zero bytes (see ByteSource::RestIsZero). `held` are
// the bytes after the end already read, up to the descriptor's offset `at`; `regular`: `fd` is a
// regular file of `size` bytes.
ReadStatus ZeroAfter(int fd, bool regular, std::size_t size, std::string_view held, std::size_t at, bool& zero,
                      int idleMilliseconds) {
    char chunk[65536];
    std::size_t nonzero = kNone;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i] != 0) {
            nonzero = at - held.size() + i;
            break;
        }
    }
    while (nonzero == kNone) {
        if (regular) {
#ifdef SEEK_DATA
            off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
            if (data >= 0) {
                at = static_cast<std::size_t>(data);
            } else if (errno == ENXIO) {
                zero = true;  // holes up to the end
                return ReadStatus::Done;
            }
#endif
            // Without SEEK_DATA the rest is read as it comes.
        } else if (at >= kMaxStreamBytes) {
            return ReadStatus::TooLarge;  // an endless stream of zero bytes
        }
        ssize_t n = ReadSome(fd, chunk, sizeof chunk, idleMilliseconds);
        if (n < 0) return errno == ETIMEDOUT ? ReadStatus::Idle : ReadStatus::Failed;
        if (n == 0) {
            zero = true;
            return ReadStatus::Done;
        }
        const void* found = nullptr;
        for (ssize_t i = 0; i < n && !found; ++i) {
            if (chunk[i] != 0) found = chunk + i;
        }
        if (found) {
            nonzero = at + static_cast<std::size_t>(static_cast<const char*>(found) - chunk);
            // A byte after it in this chunk settles the question below.
            if (nonzero + 1 < at + static_cast<std::size_t>(n)) {
                zero = false;
                return ReadStatus::Done;
            }
        }
        at += static_cast<std::size_t>(n);
    }
    if (nonzero % 2 == 1) {
        zero = false;
        return ReadStatus::Done;
    }
    // A nonzero byte at an even offset is no code unit only as the last byte of the input.
    if (regular) {
        zero = nonzero + 1 == size;
        return ReadStatus::Done;
    }
    if (nonzero + 1 < at) {
        zero = false;
        return ReadStatus::Done;
    }
    ssize_t n = ReadSome(fd, chunk, 1, idleMilliseconds);
    if (n < 0) return errno == ETIMEDOUT ? ReadStatus::Idle : ReadStatus::Failed;
    zero = n == 0;
    return ReadStatus::Done;
}

// Whether the regular file `fd` lives on a file system whose files are made as they are read
// (sysfs, /proc and their kind): the size they report (4096 in sysfs, 0 in /proc) is not their
// length, and two reads may differ. Such a file is read once, as a stream.
bool MadeAsRead(int fd) {
#if defined(__linux__)
    constexpr unsigned long kConfigfsMagic = 0x62656570;  // not in every linux/magic.h
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case SYSFS_MAGIC:
        case PROC_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case kConfigfsMagic:
            return true;
        default:
            return false;
    }
#else
    (void)fd;
    return false;
#endif
}

// Where a copy of a stream into a scratch file stopped (see CopyToScratch).
struct ScratchCopy {
    ReadStatus status = ReadStatus::Done;
    std::size_t total = 0;      // bytes in the scratch file
    bool noRoom = false;        // the scratch file could not take `unwritten`
    std::string_view unwritten;  // the chunk it could not take
    bool stopped = false;       // the text ended in that chunk
};

// Copies `fd` into `scratch`, after the `total` bytes there, to its end or through the chunk
// where the text ends (bound.stop, as ReadUntil reads), a megabyte at a time through `chunk`;
// TooLarge once `limit` bytes are there without the end (kNone: no limit).
ScratchCopy CopyToScratch(int fd, int scratch, std::size_t total, ByteSource::Bound bound, std::size_t limit,
                          std::string& chunk, int idleMilliseconds) {
    ScratchCopy copy;
    copy.total = total;
    chunk.resize(kChunk);
    // The last byte copied sits at an even offset and is zero: a zero byte after it ends a unit.
    bool oddZero = false;
    for (bool stopped = false; !stopped;) {
        const ssize_t n = ReadSome(fd, chunk.data(), chunk.size(), idleMilliseconds);
        if (n < 0) {
            copy.status = errno == ETIMEDOUT ? ReadStatus::Idle : ReadStatus::Failed;
            return copy;
        }
        if (n == 0) break;
        const std::string_view held(chunk.data(), static_cast<std::size_t>(n));
        // Reading ends with the chunk where the text ends, as LoadStream's does: at the first
        // zero byte, or the first zero code unit (units start at even offsets of the stream).
        if (bound.stop == Stop::None) {
            // Zero bytes are text: only the end ends it.
        } else if (bound.stop == Stop::ZeroByte) {
            stopped = std::memchr(held.data(), 0, held.size()) != nullptr;
        } else {
            std::size_t i = 0;
            if (copy.total % 2 == 1) {
                stopped = oddZero && held[0] == 0;
                i = 1;
            }
            for (; i + 1 < held.size() && !stopped; i += 2) stopped = held[i] == 0 && held[i + 1] == 0;
            oddZero = i < held.size() && held[i] == 0;
        }
        if (WriteAll(scratch, held) != 0) {
            copy.noRoom = true;
            copy.unwritten = held;
            copy.stopped = stopped;
            return copy;
        }
        copy.total += held.size();
        if (!stopped && limit != kNone && copy.total >= limit) {
            copy.status = ReadStatus::TooLarge;
            return copy;
        }
    }
    return copy;
}

}  // namespace

ByteSource::~ByteSource() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_ownStreamFd >= 0) ::close(m_ownStreamFd);
}

Outcome ByteSource::OpenFile(const std::string& path, Bound bound) {
    const int fd = OpenInput(path);
    if (fd < 0) return FailWith(OpenErrorMessage(errno), {}, path, errno);
    return OpenFile(fd, bound);
}

Outcome ByteSource::OpenFile(int fd, Bound bound) {
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || st.st_size == 0 || MadeAsRead(fd)) {
        // Only a regular file is read: a pipe or a device could keep the window waiting for ever.
        // One without a size to read up to again (an empty file, or one of /proc), or whose size
        // is not its length (one of sysfs), is read once.
        if (!regular) {
            ::close(fd);
            return ReadFailed();
        }
        // Kept open while the source lives: deciding the charset may read on past the text.
        if (m_ownStreamFd >= 0) ::close(m_ownStreamFd);
        m_ownStreamFd = fd;
        return LoadStream(fd, bound, -1);
    }
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_size = static_cast<std::size_t>(st.st_size);
    m_witness.Watch(fd, st);
    return {};
}

Outcome ByteSource::LoadStream(int fd, Bound bound, int idleMilliseconds) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ReadFailed();
    // A regular file (standard input redirected from one) is read with the size it has, from
    // its start; one that reports no size (as those of /proc do), or a size that is not its length
    // (sysfs), or is read from elsewhere than its start is read as any stream is.
    m_streamRegular = S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0 && !MadeAsRead(fd);
    m_streamSize = m_streamRegular ? static_cast<std::size_t>(st.st_size) : 0;
    m_streamFd = fd;
    m_idleMilliseconds = idleMilliseconds;
    // No more than the window's size bound is held in memory, whatever the charset: UTF-8 and
    // UTF-16 may take up to four times their text's bytes, and what goes past the bound goes on
    // in a scratch file.
    const std::size_t held = std::min(bound.limit, kMaxHeldStreamBytes);
    const ReadStatus read = ReadUntil(fd, m_streamSize, held, bound.stop, m_stream, idleMilliseconds);
    if (read == ReadStatus::TooLarge && held < bound.limit) return MoveToScratch(fd, st, bound);
    if (read != ReadStatus::Done) return ReadStatusFailure(read);
    return {};
}

Outcome ByteSource::MoveToScratch(int fd, const struct stat& st, Bound bound) {
    if (m_streamRegular) {
        // Standard input redirected from a file is that file, read as often as it is asked for.
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return ReadFailed();
        m_stream.Free();
        if (m_fd >= 0) ::close(m_fd);
        m_fd = own;
        m_size = m_streamSize;
        m_witness.Watch(own, st);
        return {};
    }
    const int scratch = OpenScratchFile();
    if (scratch < 0) return ReadStatusFailure(ReadStatus::TooLarge);
    auto fail = [scratch](ReadStatus status) {
        ::close(scratch);
        return ReadStatusFailure(status);
    };
    // No room for it on the disk, nor in memory within the bound: too large for this machine.
    if (WriteAll(scratch, m_stream.View()) != 0) return fail(ReadStatus::TooLarge);
    const std::size_t spilled = m_stream.View().size();
    m_stream.Free();
    std::string chunk;
    const ScratchCopy copy = CopyToScratch(fd, scratch, spilled, bound, bound.limit, chunk, m_idleMilliseconds);
    if (copy.noRoom) return fail(ReadStatus::TooLarge);
    if (copy.status != ReadStatus::Done) return fail(copy.status);
    struct stat own {};
    if (::fstat(scratch, &own) != 0) return fail(ReadStatus::Failed);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = scratch;
    m_size = copy.total;
    m_witness.Watch(scratch, own, true);
    // The rest of the stream, past its text's end, is still looked at by RestIsZero.
    m_spilledStream = true;
    return {};
}

Outcome ByteSource::SpillStream(int fd, Bound bound, int idleMilliseconds) {
    // Standard input redirected from a regular file is that file, read from its start.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0 &&
        !MadeAsRead(fd)) {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return ReadFailed();
        if (m_fd >= 0) ::close(m_fd);
        m_fd = own;
        m_size = static_cast<std::size_t>(st.st_size);
        m_witness.Watch(own, st);
        return {};
    }
    const int scratch = OpenScratchFile();
    if (scratch < 0) return LoadStream(fd, bound, idleMilliseconds);
    auto fail = [scratch](Outcome outcome) {
        ::close(scratch);
        return outcome;
    };
    std::string chunk;
    const ScratchCopy copy = CopyToScratch(fd, scratch, 0, bound, kNone, chunk, idleMilliseconds);
    if (copy.noRoom) {
        // No room for it (a full disk): the stream is held in memory as LoadStream holds it,
        // within its bound, from the bytes the scratch file took.
        Outcome kept = HoldInMemory(scratch, copy.total, copy.unwritten, copy.stopped, fd, bound, idleMilliseconds);
        ::close(scratch);
        return kept;
    }
    if (copy.status != ReadStatus::Done) return fail(ReadStatusFailure(copy.status));
    if (copy.total == 0 || ::fstat(scratch, &st) != 0) return fail(Outcome{});  // nothing to read: an empty stream
    if (m_fd >= 0) ::close(m_fd);
    m_fd = scratch;
    m_size = copy.total;
    m_witness.Watch(scratch, st, true);
    return {};
}

Outcome ByteSource::HoldInMemory(int scratch, std::size_t spilled, std::string_view last, bool stopped, int fd,
                                 Bound bound, int idleMilliseconds) {
    bound.limit = std::min(bound.limit, kMaxHeldStreamBytes);
    if (!stopped && spilled + last.size() >= bound.limit) return ReadStatusFailure(ReadStatus::TooLarge);
    if (!m_stream.Reserve(spilled + last.size())) return OutOfMemory();
    for (std::size_t at = 0; at < spilled;) {
        const ssize_t n = ::pread(scratch, m_stream.End(), spilled - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ReadFailed();
        m_stream.Added(static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
    }
    m_stream.Append(last);
    m_streamFd = fd;
    m_idleMilliseconds = idleMilliseconds;
    if (stopped) return {};
    const ReadStatus read = ReadUntil(fd, 0, bound.limit, bound.stop, m_stream, idleMilliseconds);
    return read == ReadStatus::Done ? Outcome{} : ReadStatusFailure(read);
}

Outcome ByteSource::BeginPass() {
    m_offset = 0;
    if (!IsFile()) return {};
    m_witness.BeginPass();
    if (::lseek(m_fd, 0, SEEK_SET) != 0) return ReadFailed();
    return {};
}

Outcome ByteSource::Read(char* to, std::size_t size, std::size_t& got) {
    got = 0;
    // No further than the size the file had when it was opened, as often as it is read.
    const std::size_t want = std::min(size, Size() - std::min(m_offset, Size()));
    if (want == 0) return {};
    if (!IsFile()) {
        std::memcpy(to, m_stream.View().data() + m_offset, want);
        got = want;
        m_offset += want;
        return {};
    }
    const ssize_t n = ReadSome(m_fd, to, want);
    if (n < 0) return ReadFailed();
    got = static_cast<std::size_t>(n);
    if (!m_witness.Saw(to, got)) return FailWith(Message::ChangedWhileRead);
    m_offset += got;
    return {};
}

Outcome ByteSource::EndPass() {
    if (IsFile() && !m_witness.EndPass()) return FailWith(Message::ChangedWhileRead);
    return {};
}

Outcome ByteSource::ReadPartAt(std::size_t offset, char* to, std::size_t size, std::size_t& got) const {
    got = 0;
    const std::size_t want = std::min(size, Size() - std::min(offset, Size()));
    if (want == 0) return {};
    if (!IsFile()) {
        std::memcpy(to, m_stream.View().data() + offset, want);
        got = want;
        return {};
    }
    for (;;) {
        const ssize_t n = ::pread(m_fd, to, want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadFailed();
        got = static_cast<std::size_t>(n);
        return {};
    }
}

Outcome ByteSource::EndPassInParts(const std::vector<std::uint64_t>& digests) {
    if (IsFile() && !m_witness.SawBlocks(digests)) return FailWith(Message::ChangedWhileRead);
    return EndPass();
}

Outcome ByteSource::RestIsZero(std::string_view held, bool& zero) {
    ReadStatus status;
    if (IsFile() && m_spilledStream) {
        // The scratch file ends with the chunk where the text ended; the stream goes on after it.
        std::string all(held);
        const std::size_t from = all.size();
        all.resize(from + (m_size - std::min(m_offset, m_size)));
        for (std::size_t at = from; at < all.size();) {
            const ssize_t n = ::pread(m_fd, all.data() + at, all.size() - at, static_cast<off_t>(m_offset + at - from));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return ReadFailed();
            at += static_cast<std::size_t>(n);
        }
        status = ZeroAfter(m_streamFd, false, 0, all, m_size, zero, m_idleMilliseconds);
    } else if (IsFile()) {
        status = ZeroAfter(m_fd, true, m_size, held, m_offset, zero, -1);
    } else {
        // What the pass has not read yet is held too; the stream goes on past the bytes held.
        const std::string_view all = m_stream.View();
        const std::size_t from = std::min(m_offset - std::min(held.size(), m_offset), all.size());
        status = ZeroAfter(m_streamFd, m_streamRegular, m_streamSize, all.substr(from), all.size(), zero,
                                     m_idleMilliseconds);
    }
    return status == ReadStatus::Done ? Outcome{} : ReadStatusFailure(status);
}

namespace {

// The `size` bytes at `offset` of `fd`, read whole into `to`.
bool ReadAt(int fd, char* to, std::size_t size, std::size_t offset) {
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = ::pread(fd, to + at, size - at, static_cast<off_t>(offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether [from, to) of the regular file `fd` is a hole, unwritten.
bool IsHole(int fd, std::size_t from, std::size_t to) {
#ifdef SEEK_DATA
    const off_t data = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
    return (data < 0 && errno == ENXIO) || (data >= 0 && static_cast<std::size_t>(data) >= to);
#else
    // Without SEEK_DATA every block is read.
    (void)fd, (void)from, (void)to;
    return false;
#endif
}

}  // namespace

Outcome ByteSource::EndOfNonZero(std::size_t unit, std::size_t& end) {
    end = 0;
    std::size_t last = 0;  // after the last byte other than zero
    if (!IsFile()) {
        const std::string_view all = m_stream.View();
        for (last = all.size(); last > 0 && all[last - 1] == 0;) --last;
    } else {
        // From the end back, over the holes of a sparse file unread: a text's last byte is most
        // often the last one, so a small read comes first, and each after it twice as large.
        std::string chunk(kChunk, '\0');
        std::size_t step = 4096;
        for (std::size_t to = m_size; to > 0 && last == 0; step = std::min(2 * step, kChunk)) {
            const std::size_t from = to > step ? to - step : 0;
            if (!IsHole(m_fd, from, to)) {
                if (!ReadAt(m_fd, chunk.data(), to - from, from)) return ReadFailed();
                for (std::size_t i = to - from; i > 0; --i) {
                    if (chunk[i - 1] != 0) {
                        last = from + i;
                        break;
                    }
                }
            }
            to = from;
        }
    }
    end = unit == 2 ? (last + 1) / 2 * 2 : last;
    return {};
}

Outcome ByteSource::NonZeroAfter(std::size_t offset, bool& found) {
    found = false;
    if (!IsFile()) {
        const std::string_view all = m_stream.View();
        for (std::size_t i = offset; i < all.size() && !found; ++i) found = all[i] != 0;
        return {};
    }
    std::string chunk(kChunk, '\0');
    for (std::size_t at = offset; at < m_size && !found;) {
#ifdef SEEK_DATA
        const off_t data = ::lseek(m_fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // holes up to the end
        if (data > 0 && static_cast<std::size_t>(data) > at) at = static_cast<std::size_t>(data);
#endif
        const std::size_t size = std::min(kChunk, m_size - std::min(at, m_size));
        if (size == 0) break;
        if (!ReadAt(m_fd, chunk.data(), size, at)) return ReadFailed();
        for (std::size_t i = 0; i < size && !found; ++i) found = chunk[i] != 0;
        at += size;
    }
    return {};
}

Outcome ByteSource::CountLineFeeds(std::size_t end, std::size_t unit, bool swap, std::size_t& count) {
    count = 0;
    auto countIn = [&](std::string_view bytes) {
        if (unit != 2) {
            count += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
            return;
        }
        const std::size_t low = swap ? 1 : 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            count += bytes[i + low] == '\n' && bytes[i + 1 - low] == 0;
    };
    if (!IsFile()) {
        countIn(m_stream.View().substr(0, end));
        return {};
    }
    std::string chunk(kChunk, '\0');  // an even size: no code unit is parted
    for (std::size_t at = 0; at < end;) {
        const std::size_t size = std::min(kChunk, end - at);
        if (!ReadAt(m_fd, chunk.data(), size, at)) return ReadFailed();
        countIn(std::string_view(chunk.data(), size));
        at += size;
    }
    return {};
}

}  // namespace korvane
