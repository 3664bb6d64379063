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
#include "core/io/SystemError.h"
#include "core/text/Cp932.h"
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

void EnsureFinalLineFeed(std::string& text) {
    if (text.empty() || text.back() != '\n') text.push_back('\n');
}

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
enum class Status { Done, TooLarge, NoMemory, Failed };

// A read that would wait (a descriptor someone left non-blocking) waits for the data instead.
ssize_t ReadSome(int fd, char* to, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, to, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        struct pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return -1;
    }
}

// Reads `fd` from its start into `buf`: to its end, to the `size` a regular file has (0: not
// known), or through the chunk where `stop` is first met (its offset in `stopAt`). The file is
// read, never mapped: a mapping of the file itself kills the program with SIGBUS at the next
// touch of the text once another program truncates or rewrites the file, or its disk fails.
// Reading `limit` bytes without meeting the stop is TooLarge: nothing after can be used.
Status ReadUntil(int fd, std::size_t size, std::size_t limit, Stop stop, ReadBuffer& buf, std::size_t& stopAt) {
    stopAt = kNone;
    const std::size_t want = size ? std::min(size, limit) : limit;
    // Memory is asked for as the text grows, so that a short text at the start of a large file
    // (with the rest past its end) does not take the file's size in address space.
    if (!buf.Reserve(std::min(want, kChunk * 64))) return Status::NoMemory;
    std::size_t scanned = 0;
    while (buf.length < want) {
        if (buf.Room() == 0 && !buf.Reserve(std::min(want, 2 * buf.length))) return Status::NoMemory;
        ssize_t n = ReadSome(fd, buf.map + buf.length, std::min({buf.Room(), want - buf.length, kChunk}));
        if (n < 0) return Status::Failed;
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
        if (stopAt != kNone) return Status::Done;
    }
    return buf.length >= limit ? Status::TooLarge : Status::Done;
}

// Whether everything after the input's text is zero bytes (a last byte of an odd length aside,
// which belongs to no code unit): the AUTO test's rule (3) on the rest of the input. `held` are
// the bytes after the text already read, up to the descriptor's offset `at`. The holes of a
// sparse file are skipped unread.
Status RestIsZero(int fd, bool regular, std::size_t size, std::string_view held, std::size_t at, bool& zero) {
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
                return Status::Done;
            }
            // Without SEEK_DATA the rest is read as it comes.
        } else if (at >= kMaxEncodedBytes) {
            return Status::TooLarge;  // an endless stream of zero bytes
        }
        ssize_t n = ReadSome(fd, chunk, sizeof chunk);
        if (n < 0) return Status::Failed;
        if (n == 0) {
            zero = true;
            return Status::Done;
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
                return Status::Done;
            }
        }
        at += static_cast<std::size_t>(n);
    }
    if (nonzero % 2 == 1) {
        zero = false;
        return Status::Done;
    }
    // A nonzero byte at an even offset is no code unit only as the last byte of the input.
    if (regular) {
        zero = nonzero + 1 == size;
        return Status::Done;
    }
    if (nonzero + 1 < at) {
        zero = false;
        return Status::Done;
    }
    ssize_t n = ReadSome(fd, chunk, 1);
    if (n < 0) return Status::Failed;
    zero = n == 0;
    return Status::Done;
}

// UTF-16LE -> code page 932 in pieces, up to the first zero code unit, the mark dropped;
// false as soon as the text passes `limit` bytes. The pieces never part a surrogate pair, so
// the text is the one a single conversion gives.
bool ConvertUtf16Into(std::string_view bytes, std::size_t limit, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    out.reserve(std::min(n, limit) + 2);
    std::u16string piece;
    piece.reserve(32768 + 1);
    bool first = true;
    bool ended = false;
    for (std::size_t i = 0; i < n && !ended;) {
        piece.clear();
        for (; i < n && piece.size() < 32768; i += 2) {
            // An odd last byte is read with a zero after it.
            char16_t c = static_cast<char16_t>(p[i] | (i + 1 < n ? p[i + 1] << 8 : 0));
            if (c == 0) {
                ended = true;
                break;
            }
            piece.push_back(c);
        }
        std::u16string_view text(piece);
        // Only the mark is dropped: a question mark that begins the file is the user's text.
        if (first && !text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
        first = false;
        // A high surrogate at the end of a piece goes with the next one.
        if (!ended && i < n && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            text.remove_suffix(1);
            i -= 2;
        }
        out += EncodeUtf16Lossy(text);
        if (out.size() > limit) return false;
    }
    return true;
}

// UTF-8 -> code page 932 in pieces, the mark dropped; false as soon as the text passes
// `limit` bytes. A piece ends before a byte that starts a character, so no sequence is parted.
bool ConvertUtf8Into(std::string_view bytes, std::size_t limit, std::string& out) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    out.reserve(std::min(bytes.size(), limit) + 2);
    while (!bytes.empty()) {
        std::size_t cut = std::min<std::size_t>(bytes.size(), 65536);
        if (cut < bytes.size()) {
            auto continues = [&](std::size_t i) { return (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; };
            std::size_t back = cut;
            for (int k = 0; k < 3 && continues(back); ++k) --back;
            // Three continuation bytes before the cut belong to no sequence that crosses it.
            if (!continues(back)) cut = back;
        }
        out += EncodeUtf8WithReferences(bytes.substr(0, cut));
        if (out.size() > limit) return false;
        bytes.remove_prefix(cut);
    }
    return true;
}

}  // namespace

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

std::string ConvertUtf16Le(std::string_view bytes) {
    std::string out;
    (void)ConvertUtf16Into(bytes, kNone, out);
    EnsureFinalLineFeed(out);
    return out;
}

std::string ConvertUtf8(std::string_view bytes) {
    std::string out;
    (void)ConvertUtf8Into(bytes, kNone, out);
    EnsureFinalLineFeed(out);
    return out;
}

namespace {

// Reads the open `fd` (its size `size` when it is a regular file) in `mode` into `out`.
Outcome ReadDescriptor(int fd, bool regular, std::size_t size, Charset mode, SourceText& out, Utf8Copy* copy) {
    const Outcome failed{Failure::Read, Say(Message::CannotRead)};
    const Outcome tooLarge{Failure::Read, TooLargeMessage()};
    // Shift_JIS text ends at its first zero byte and UTF-16 text at its first zero code unit,
    // so reading stops there: an endless or sparse input of zero bytes costs one chunk.
    const bool bytewise = mode == Charset::Ansi || mode == Charset::Utf8;
    const std::size_t limit = (mode == Charset::Ansi ? kMaxSourceBytes : kMaxEncodedBytes) + 1;
    ReadBuffer buf;
    std::size_t stopAt = kNone;
    switch (ReadUntil(fd, regular ? size : 0, limit, bytewise ? Stop::ZeroByte : Stop::ZeroUnit, buf, stopAt)) {
        case Status::Done: break;
        case Status::TooLarge: return tooLarge;
        case Status::NoMemory: return {Failure::Memory, OutOfMemoryMessage()};
        case Status::Failed: return failed;
    }
    const std::string_view file(buf.map, stopAt == kNone ? buf.length : stopAt);

    bool utf16 = mode == Charset::Unicode;
    if (mode == Charset::Auto || mode == Charset::Detect) {
        // The test looks at the whole input: past the first zero code unit only whether
        // anything but zero bytes follows matters, and that is all that is read of it.
        bool restZero = true;
        if (stopAt != kNone) {
            const std::size_t from = std::min(stopAt + 2, buf.length);
            switch (RestIsZero(fd, regular, size, std::string_view(buf.map + from, buf.length - from), buf.length, restZero)) {
                case Status::Done: break;
                case Status::TooLarge: return tooLarge;
                case Status::NoMemory: return {Failure::Memory, OutOfMemoryMessage()};
                case Status::Failed: return failed;
            }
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
    auto makeCopy = [&](std::string text) {
        EnsureFinalLineFeed(text);
        copy->text = SourceText::Owning(std::move(text));
    };
    if (utf16) {
        std::string text;
        if (!ConvertUtf16Into(file, kMaxSourceBytes, text)) return tooLarge;
        EnsureFinalLineFeed(text);
        out = SourceText::Owning(std::move(text));
        if (copy && copy->always) makeCopy(Utf16LeToUtf8(file));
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
        if (copy) makeCopy(CleanUtf8(std::string_view(buf.map, length)));
        return {};
    }
    if (length > kMaxSourceBytes) return tooLarge;
    if (length == 0 || buf.map[length - 1] != '\n') buf.map[length++] = '\n';
    out = SourceText::AdoptingMapping(buf.map, buf.capacity, length);
    buf.map = nullptr;
    return {};
}

// Reads the open `fd` whose status is `st`; running out of memory is the memory message.
Outcome ReadOpen(int fd, const struct stat& st, Charset mode, SourceText& out, Utf8Copy* copy) {
    // A regular file is read from its start with the size it has; one that reports no size
    // (as those of /proc do) or is read from elsewhere than its start is read as a stream.
    const bool regular = S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0;
    try {
        return ReadDescriptor(fd, regular, regular ? static_cast<std::size_t>(st.st_size) : 0, mode, out, copy);
    } catch (const std::bad_alloc&) {
        out.Release();
        if (copy) copy->text.Release();
        return {Failure::Memory, OutOfMemoryMessage()};
    }
}

}  // namespace


namespace {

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
    int fd = ::open(sourceFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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

Outcome ReadSourceStream(int fd, Charset mode, SourceText& out, Utf8Copy* copy) {
    out.Release();
    if (copy) copy->text.Release();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {Failure::Read, Say(Message::CannotRead)};
    return ReadOpen(fd, st, mode, out, copy);
}

}  // namespace korvane

namespace korvane {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

char16_t UnitAt(const char* p) {
    return static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

Outcome ReadFailed() { return {Failure::Read, Say(Message::CannotRead)}; }

}  // namespace

TextSource::TextSource(std::size_t pieceBytes) : m_pieceBytes(std::max<std::size_t>(pieceBytes, 16)) {}

// A piece, or a small file whole.
std::size_t TextSource::BufferBytes() const {
    return m_size == 0 ? m_pieceBytes : std::max<std::size_t>(16, std::min(m_pieceBytes, m_size));
}

TextSource::~TextSource() {
    if (m_fd >= 0) ::close(m_fd);
}

Outcome TextSource::OpenFile(const std::string& path, Charset mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {Failure::Read, OpenErrorMessage(errno), path, errno};
    return OpenDescriptor(fd, mode);
}

Outcome TextSource::OpenDescriptor(int fd, Charset mode) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadFailed();
    // A file is read up to the size it has now, as often as it is read; one that reports no
    // size (as those of /proc do) to its end.
    m_size = static_cast<std::size_t>(st.st_size);
    try {
        return Decide(mode);
    } catch (const std::bad_alloc&) {
        return {Failure::Memory, OutOfMemoryMessage()};
    }
}

void TextSource::Hold(SourceText text, SourceText copy) {
    m_holding = true;
    m_text = std::move(text);
    m_copy = std::move(copy);
}

bool TextSource::ReadAsUtf8() const { return m_holding ? m_copy.Exists() : m_charset == Charset::Utf8; }

// Auto and Detect in one pass over the file (see CharsetDecision); past the first zero code unit
// only whether the rest is zero bytes is looked at, and the holes of a sparse file are skipped.
Outcome TextSource::Decide(Charset mode) {
    m_swap = false;
    m_charset = mode;
    if (mode != Charset::Auto && mode != Charset::Detect) return {};
    std::string buf(BufferBytes(), '\0');
    std::size_t read = 0;
    bool eof = false, restZero = true;
    CharsetDecision decision(mode);
    while (!eof) {
        const std::size_t base = read;
        std::size_t held = 0;
        while (!eof && held < buf.size()) {
            std::size_t want = buf.size() - held;
            if (m_size != 0) want = std::min(want, m_size - read);
            ssize_t n = want == 0 ? 0 : ReadSome(m_fd, buf.data() + held, want);
            if (n < 0) return ReadFailed();
            if (n == 0) eof = true;
            held += static_cast<std::size_t>(n);
            read += static_cast<std::size_t>(n);
        }
        decision.Add(std::string_view(buf.data(), held), eof);
        if (decision.Settled()) break;
        if (decision.TextEnded()) {
            const std::size_t from = decision.TextEnd() + 2 - base;
            switch (RestIsZero(m_fd, m_size != 0, m_size, std::string_view(buf.data() + from, held - from), read, restZero)) {
                case Status::Done: break;
                case Status::TooLarge: return {Failure::Read, TooLargeMessage()};
                case Status::NoMemory: return {Failure::Memory, OutOfMemoryMessage()};
                case Status::Failed: return ReadFailed();
            }
            break;
        }
    }
    m_charset = decision.Decide(restZero);
    m_swap = decision.SwapBytes();
    return {};
}

Outcome TextSource::Begin(Kind kind, bool dropTabs) {
    m_kind = kind;
    m_dropTabs = dropTabs;
    m_rawEnd = 0;
    m_scanned = 0;
    m_rawDone = false;
    m_atStart = true;
    m_finalGiven = false;
    m_ended = false;
    m_heldGiven = false;
    m_last = 0;
    m_counted = 0;
    m_readTotal = 0;
    m_pending.clear();
    if (m_holding) return {};
    if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) return ReadFailed();
    if (m_raw.size() != BufferBytes()) m_raw.assign(BufferBytes(), '\0');
    return {};
}

Outcome TextSource::Next(std::string_view& piece) try {
    piece = {};
    if (m_holding) {
        if (m_heldGiven) return {};
        m_heldGiven = true;
        if (m_kind == Kind::CodePage) {
            piece = m_text.View();
        } else if (m_copy.Exists()) {
            piece = m_copy.View();
        } else {
            m_piece = Cp932ToUtf8(m_text.View(), m_dropTabs);
            EnsureFinalLineFeed(m_piece);
            piece = m_piece;
        }
        return {};
    }
    if (m_kind == Kind::CodePage || m_charset != Charset::Ansi) return NextRaw(piece);
    // The UTF-8 copy of code page text: the bytes the splitter drops are dropped first (as
    // Cp932ToUtf8 would), and a piece ends after an ASCII byte, which no character goes on past.
    while (!m_ended) {
        std::string_view text;
        Outcome read = NextRaw(text);
        if (!read.ok()) return read;
        std::size_t cut;
        if (text.empty()) {
            m_ended = true;
            cut = m_pending.size();
        } else {
            for (char b : text) {
                if (b != '\r' && !(m_dropTabs && b == '\t')) m_pending.push_back(b);
            }
            cut = m_pending.size();
            while (cut > 0 && static_cast<unsigned char>(m_pending[cut - 1]) >= 0x80) --cut;
        }
        if (cut == 0) continue;
        m_piece = Cp932ToUtf8(std::string_view(m_pending).substr(0, cut));
        m_pending.erase(0, cut);
        piece = m_piece;
        return {};
    }
    return {};
} catch (const std::bad_alloc&) {
    return {Failure::Memory, OutOfMemoryMessage()};
}

// The text decoded from the file (code page text, or for UTF-8 and UTF-16 input the UTF-8 copy
// where that is asked for), with the final line feed ensured and the code page text counted.
Outcome TextSource::NextRaw(std::string_view& piece) {
    piece = {};
    while (!m_finalGiven) {
        bool ended = false;
        Outcome read = NextFromFile(piece, ended);
        if (!read.ok()) return read;
        if (!piece.empty()) {
            if (m_kind == Kind::CodePage || m_charset == Charset::Ansi) {
                std::size_t counted = piece.size();
                if (m_quotedFormat) counted -= static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '"'));
                m_counted += counted;
                if (m_counted > kMaxSourceBytes) return {Failure::Read, TooLargeMessage()};
            }
            m_last = piece.back();
            return {};
        }
        if (ended) {
            m_finalGiven = true;
            if (m_last != '\n') piece = "\n";
        }
    }
    return {};
}

// The next piece decoded from the bytes of the file, which are read up to the end of the text
// (the first zero byte, or zero code unit); `ended` once they are all used.
Outcome TextSource::NextFromFile(std::string_view& piece, bool& ended) {
    const bool utf16 = m_charset == Charset::Unicode;
    if (!m_rawDone) {
        while (m_rawEnd < m_raw.size()) {
            std::size_t want = m_raw.size() - m_rawEnd;
            if (m_size != 0) want = std::min(want, m_size - m_readTotal);
            ssize_t n = want == 0 ? 0 : ReadSome(m_fd, m_raw.data() + m_rawEnd, want);
            if (n < 0) return ReadFailed();
            if (n == 0) {
                m_rawDone = true;
                break;
            }
            m_rawEnd += static_cast<std::size_t>(n);
            m_readTotal += static_cast<std::size_t>(n);
        }
        if (utf16) {
            // Code units start at even offsets; an odd last byte waits for its partner.
            const std::size_t even = m_rawEnd & ~std::size_t{1};
            std::size_t i = m_scanned;
            if (m_swap) {
                for (std::size_t k = i; k < even; k += 2) std::swap(m_raw[k], m_raw[k + 1]);
            }
            for (; i < even; i += 2) {
                if (m_raw[i] == 0 && m_raw[i + 1] == 0) {
                    m_rawEnd = i;
                    m_rawDone = true;
                    break;
                }
            }
            m_scanned = i;
            // An odd last byte is read with a zero after it: a zero one ends the text there.
            if (m_rawDone && m_rawEnd % 2 == 1 && m_raw[m_rawEnd - 1] == 0) --m_rawEnd;
        } else {
            const void* zero = std::memchr(m_raw.data() + m_scanned, 0, m_rawEnd - m_scanned);
            if (zero) {
                m_rawEnd = static_cast<std::size_t>(static_cast<const char*>(zero) - m_raw.data());
                m_rawDone = true;
            }
            m_scanned = m_rawEnd;
        }
    }
    const char* data = m_raw.data();
    const std::size_t n = m_rawEnd;
    std::size_t start = 0, cut = n;
    switch (m_charset) {
        case Charset::Unicode: {
            if (m_atStart && n >= 2 && UnitAt(data) == 0xFEFF) start = 2;  // only the mark is dropped
            if (!m_rawDone) {
                // A high surrogate at the end of a piece goes with the next one.
                cut = n & ~std::size_t{1};
                if (cut >= start + 2 && IsHighSurrogate(UnitAt(data + cut - 2))) cut -= 2;
            }
            const std::string_view bytes(data + start, cut - start);
            if (m_kind == Kind::Utf8) {
                m_piece = Utf16LeToUtf8(bytes, false);
            } else {
                std::u16string units((bytes.size() + 1) / 2, u'\0');
                for (std::size_t u = 0; u < units.size(); ++u) {
                    const std::size_t i = 2 * u;
                    units[u] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                     (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0));
                }
                m_piece = EncodeUtf16Lossy(units);
            }
            piece = m_piece;
            break;
        }
        case Charset::Utf8: {
            if (m_atStart && std::string_view(data, n).starts_with("\xEF\xBB\xBF")) start = 3;
            if (!m_rawDone && n > start + 3) {
                // A piece ends before a byte that starts a character, so no sequence is parted.
                cut = n - 3;
                auto continues = [&](std::size_t i) { return (static_cast<unsigned char>(data[i]) & 0xC0) == 0x80; };
                std::size_t back = cut;
                for (int k = 0; k < 3 && continues(back); ++k) --back;
                // Three continuation bytes before the cut belong to no sequence that crosses it.
                if (!continues(back)) cut = back;
            } else if (!m_rawDone) {
                cut = start;
            }
            const std::string_view bytes(data + start, cut - start);
            m_piece = m_kind == Kind::Utf8 ? CleanUtf8(bytes, false) : EncodeUtf8WithReferences(bytes);
            piece = m_piece;
            break;
        }
        default:
            piece = std::string_view(data, n);
            break;
    }
    m_atStart = false;
    // What is left waits for the next read: a few bytes, moved to the front.
    if (cut < n) std::memmove(m_raw.data(), m_raw.data() + cut, n - cut);
    m_rawEnd = n - cut;
    m_scanned = m_scanned > cut ? m_scanned - cut : 0;
    ended = m_rawDone && m_rawEnd == 0;
    return {};
}

}  // namespace korvane
