#include "core/intake/SourceReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/intake/CharsetDetect.h"
#include "core/intake/ReadBytes.h"
#include "core/intake/SourceDecoder.h"
#include "core/intake/TextSource.h"
#include "core/io/SystemError.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

constexpr std::size_t kSlack = 100;  // zero bytes after the text: room for the final line feed
constexpr std::size_t kChunk = std::size_t{1} << 20;  // bytes asked for by one read
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A stream read whole in UTF-16 or UTF-8 may take four bytes for each byte of its code page 932
// text (an emoji in UTF-16 for its "?", half-width kana take three in UTF-8); what is longer
// before its end is refused unread. A file is read in pieces and only its text is counted.
constexpr std::size_t kMaxEncodedBytes = 4 * kMaxSourceBytes + 4;

std::string TooLargeMessage() { return Say(Message::TooLarge); }

// The bytes read, in zeroed anonymous memory followed by at least kSlack zero bytes. Only the
// pages that are filled become resident, and growing it moves no bytes.
struct ReadBuffer {
    char* map = nullptr;
    std::size_t capacity = 0;  // bytes mapped
    std::size_t length = 0;    // bytes read
    ReadBuffer() = default;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() {
        if (map) ::munmap(map, capacity);
    }
    std::size_t Room() const { return capacity - kSlack - length; }
    // Room for `bytes` bytes and the slack; false when the memory is not there.
    bool Reserve(std::size_t bytes) {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t total = (bytes + kSlack + page - 1) / page * page;
        if (total <= capacity) return true;
        void* base = map ? ::mremap(map, capacity, total, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return false;
        // Large pages fill hundreds of megabytes several times faster, where the system has them.
        ::madvise(base, total, MADV_HUGEPAGE);
        map = static_cast<char*>(base);
        capacity = total;
        return true;
    }
};

enum class Stop { ZeroByte, ZeroUnit };

}  // namespace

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

Outcome ReadStatusFailure(ReadStatus status) {
    switch (status) {
        case ReadStatus::TooLarge: return {Failure::Read, TooLargeMessage()};
        case ReadStatus::NoMemory: return {Failure::Memory, OutOfMemoryMessage()};
        case ReadStatus::Idle: return FailWith(Message::InputIdle);
        default: return {Failure::Read, Say(Message::CannotRead)};
    }
}

int OpenInput(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }

namespace {

// Reads `fd` from its start into `buf`: to its end, to the `size` a regular file has (0: not
// known), or through the chunk where `stop` is first met (its offset in `stopAt`). The file is
// read, never mapped: a mapping of the file itself kills the program with SIGBUS at the next
// touch of the text once another program truncates or rewrites the file, or its disk fails.
// Reading `limit` bytes without meeting the stop is TooLarge: nothing after can be used.
ReadStatus ReadUntil(int fd, std::size_t size, std::size_t limit, Stop stop, ReadBuffer& buf, std::size_t& stopAt,
                     int idleMilliseconds) {
    stopAt = kNone;
    const std::size_t want = size ? std::min(size, limit) : limit;
    // Memory is asked for as the text grows, so that a short text at the start of a large file
    // (with the rest past its end) does not take the file's size in address space.
    if (!buf.Reserve(std::min(want, kChunk * 64))) return ReadStatus::NoMemory;
    std::size_t scanned = 0;
    while (buf.length < want) {
        if (buf.Room() == 0 && !buf.Reserve(std::min(want, 2 * buf.length))) return ReadStatus::NoMemory;
        ssize_t n = ReadSome(fd, buf.map + buf.length, std::min({buf.Room(), want - buf.length, kChunk}), idleMilliseconds);
        if (n < 0) return errno == ETIMEDOUT ? ReadStatus::Idle : ReadStatus::Failed;
        if (n == 0) break;  // the end, or a file that has become shorter since its size was taken
        buf.length += static_cast<std::size_t>(n);
        if (stop == Stop::ZeroByte) {
            const void* zero = std::memchr(buf.map + scanned, 0, buf.length - scanned);
            scanned = buf.length;
            if (zero) stopAt = static_cast<std::size_t>(static_cast<const char*>(zero) - buf.map);
        } else {
            // Code units start at even offsets; an odd last byte waits for its partner.
            for (; scanned + 1 < buf.length; scanned += 2) {
                if (buf.map[scanned] == 0 && buf.map[scanned + 1] == 0) {
                    stopAt = scanned;
                    break;
                }
            }
        }
        if (stopAt != kNone) return ReadStatus::Done;
    }
    return buf.length >= limit ? ReadStatus::TooLarge : ReadStatus::Done;
}

}  // namespace

ReadStatus RestIsZero(int fd, bool regular, std::size_t size, std::string_view held, std::size_t at, bool& zero,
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
            off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
            if (data >= 0) {
                at = static_cast<std::size_t>(data);
            } else if (errno == ENXIO) {
                zero = true;  // holes up to the end
                return ReadStatus::Done;
            }
            // Without SEEK_DATA the rest is read as it comes.
        } else if (at >= kMaxEncodedBytes) {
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

SourceText::~SourceText() { Release(); }

SourceText::SourceText(SourceText&& other) noexcept { *this = std::move(other); }

SourceText& SourceText::operator=(SourceText&& other) noexcept {
    if (this == &other) return *this;
    Release();
    const bool ownedData = other.m_data && !other.m_map;
    m_owned = std::move(other.m_owned);
    m_map = other.m_map;
    m_mapLength = other.m_mapLength;
    m_length = other.m_length;
    m_data = ownedData ? m_owned.data() : other.m_data;
    other.m_map = nullptr;
    other.m_mapLength = 0;
    other.m_data = nullptr;
    other.m_length = 0;
    return *this;
}

void SourceText::Release() {
    if (m_map) ::munmap(m_map, m_mapLength);
    m_map = nullptr;
    m_mapLength = 0;
    std::string().swap(m_owned);
    m_data = nullptr;
    m_length = 0;
}

SourceText SourceText::FromBytes(std::string bytes) {
    std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    EnsureFinalLineFeed(bytes);
    return Owning(std::move(bytes));
}

SourceText SourceText::Owning(std::string text) {
    SourceText t;
    t.m_owned = std::move(text);
    t.m_data = t.m_owned.data();
    t.m_length = t.m_owned.size();
    return t;
}

SourceText SourceText::AdoptingMapping(char* map, std::size_t mapLength, std::size_t length) {
    SourceText t;
    t.m_map = map;
    t.m_mapLength = mapLength;
    t.m_data = map;
    t.m_length = length;
    return t;
}

std::string OpenErrorMessage(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:  // a part of the path that is no folder: the file does not exist either
            return Say(Message::NoSuchFile);
        case EMFILE:
            return Say(Message::TooManyOpenFiles);
        case EACCES:
            return Say(Message::AccessDenied);
        default:
            return Say(Message::CannotRead);
    }
}

namespace {

// Reads the open `fd` (its size `size` when it is a regular file) in `mode` into `out`.
Outcome ReadDescriptor(int fd, bool regular, std::size_t size, Charset mode, SourceText& out, Utf8Copy* copy,
                       int idleMilliseconds) {
    const Outcome tooLarge = ReadStatusFailure(ReadStatus::TooLarge);
    // Shift_JIS text ends at its first zero byte and UTF-16 text at its first zero code unit,
    // so reading stops there: an endless or sparse input of zero bytes costs one chunk.
    const bool bytewise = mode == Charset::Ansi || mode == Charset::Utf8;
    const std::size_t limit = (mode == Charset::Ansi ? kMaxSourceBytes : kMaxEncodedBytes) + 1;
    ReadBuffer buf;
    std::size_t stopAt = kNone;
    const ReadStatus read =
        ReadUntil(fd, regular ? size : 0, limit, bytewise ? Stop::ZeroByte : Stop::ZeroUnit, buf, stopAt, idleMilliseconds);
    if (read != ReadStatus::Done) return ReadStatusFailure(read);
    const std::string_view file(buf.map, stopAt == kNone ? buf.length : stopAt);

    bool utf16 = mode == Charset::Unicode;
    if (mode == Charset::Auto || mode == Charset::Detect) {
        // The test looks at the whole input: past the first zero code unit only whether
        // anything but zero bytes follows matters, and that is all that is read of it.
        bool restZero = true;
        if (stopAt != kNone) {
            const std::size_t from = std::min(stopAt + 2, buf.length);
            const ReadStatus rest =
                RestIsZero(fd, regular, size, std::string_view(buf.map + from, buf.length - from), buf.length, restZero,
                           idleMilliseconds);
            if (rest != ReadStatus::Done) return ReadStatusFailure(rest);
        }
        // Detect reads a file with the big endian mark as UTF-16 too, its bytes swapped in the
        // buffer first, which is the program's own copy.
        CharsetDecision decision(mode);
        decision.Add(file, true);
        if (decision.SwapBytes()) SwapUtf16Bytes(buf.map, file.size());
        switch (decision.Decide(restZero)) {
            case Charset::Unicode: utf16 = true; break;
            case Charset::Utf8: mode = Charset::Utf8; break;
            default: break;
        }
    }
    if (utf16) {
        std::string text;
        if (!ConvertUtf16Into(file, kMaxSourceBytes, text)) return tooLarge;
        EnsureFinalLineFeed(text);
        out = SourceText::Owning(std::move(text));
        if (copy && copy->always) copy->text = SourceText::Owning(Utf8CopyOf(file, Charset::Unicode));
        return {};
    }
    // Bytes up to the first zero byte; the slack after them has room for the line feed.
    const void* nul = std::memchr(file.data(), 0, file.size());
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - file.data()) : file.size();
    if (mode == Charset::Utf8) {
        std::string text;
        if (!ConvertUtf8Into(std::string_view(buf.map, length), kMaxSourceBytes, text)) return tooLarge;
        EnsureFinalLineFeed(text);
        out = SourceText::Owning(std::move(text));
        if (copy) copy->text = SourceText::Owning(Utf8CopyOf(std::string_view(buf.map, length), Charset::Utf8));
        return {};
    }
    if (length > kMaxSourceBytes) return tooLarge;
    if (length == 0 || buf.map[length - 1] != '\n') buf.map[length++] = '\n';
    out = SourceText::AdoptingMapping(buf.map, buf.capacity, length);
    buf.map = nullptr;
    return {};
}

// Reads the open `fd` whose status is `st`; running out of memory is the memory message.
Outcome ReadOpen(int fd, const struct stat& st, Charset mode, SourceText& out, Utf8Copy* copy, int idleMilliseconds = -1) {
    // A regular file is read from its start with the size it has; one that reports no size
    // (as those of /proc do) or is read from elsewhere than its start is read as a stream.
    const bool regular = S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0;
    try {
        return ReadDescriptor(fd, regular, regular ? static_cast<std::size_t>(st.st_size) : 0, mode, out, copy,
                              idleMilliseconds);
    } catch (const std::bad_alloc&) {
        out.Release();
        if (copy) copy->text.Release();
        return {Failure::Memory, OutOfMemoryMessage()};
    }
}

// The text of `kind` from `source`, whole, into `into`.
Outcome GatherText(TextSource& source, TextSource::Kind kind, SourceText& into) {
    Outcome begun = source.Begin(kind, false);
    if (!begun.ok()) return begun;
    ReadBuffer buf;
    for (;;) {
        std::string_view piece;
        Outcome read = source.Next(piece);
        if (!read.ok()) return read;
        if (piece.empty()) break;
        if (!buf.Reserve(buf.length + piece.size())) return {Failure::Memory, OutOfMemoryMessage()};
        std::memcpy(buf.map + buf.length, piece.data(), piece.size());
        buf.length += piece.size();
    }
    into = SourceText::AdoptingMapping(buf.map, buf.capacity, buf.length);
    buf.map = nullptr;
    return {};
}

// Reads the regular file open as `fd` (which is closed) in pieces, keeping only its text.
Outcome ReadInPieces(int fd, Charset mode, SourceText& out, Utf8Copy* copy) try {
    TextSource source;
    Outcome read = source.OpenDescriptor(fd, mode);
    if (read.ok()) read = GatherText(source, TextSource::Kind::CodePage, out);
    const Charset decided = source.DecidedCharset();
    if (read.ok() && copy && (decided == Charset::Utf8 || (copy->always && decided == Charset::Unicode)))
        read = GatherText(source, TextSource::Kind::Utf8, copy->text);
    if (!read.ok()) {
        out.Release();
        if (copy) copy->text.Release();
    }
    return read;
} catch (const std::bad_alloc&) {
    out.Release();
    if (copy) copy->text.Release();
    return {Failure::Memory, OutOfMemoryMessage()};
}

}  // namespace

Outcome ReadSourceFile(const std::string& sourceFileName, Charset mode, SourceText& out, Utf8Copy* copy) {
    out.Release();
    if (copy) copy->text.Release();
    // Opening never waits for the writer of a pipe, and only a regular file is read: a pipe or
    // a device could keep the window waiting for ever.
    int fd = OpenInput(sourceFileName);
    if (fd < 0) return {Failure::Read, OpenErrorMessage(errno), sourceFileName, errno};
    struct stat st {};
    Outcome result{Failure::Read, Say(Message::CannotRead)};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A file of known size is read in pieces, and only its text is kept.
        if (st.st_size > 0) return ReadInPieces(fd, mode, out, copy);
        result = ReadOpen(fd, st, mode, out, copy);
    }
    ::close(fd);
    return result;
}

Outcome ReadSourceStream(int fd, Charset mode, SourceText& out, Utf8Copy* copy, int idleMilliseconds) {
    out.Release();
    if (copy) copy->text.Release();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {Failure::Read, Say(Message::CannotRead)};
    return ReadOpen(fd, st, mode, out, copy, idleMilliseconds);
}

}  // namespace korvane
