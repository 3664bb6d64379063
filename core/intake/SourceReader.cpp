#include "core/intake/SourceReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "core/intake/CharsetDetect.h"
#include "core/io/FileIo.h"
#include "core/text/Cp932.h"

namespace korvane {

namespace {

constexpr std::size_t kSlack = 100;  // zero bytes after the file: room for the final line feed

void EnsureFinalLineFeed(std::string& text) {
    if (text.empty() || text.back() != '\n') text.push_back('\n');
}

// The file's bytes followed by at least kSlack zero bytes.
struct ReadBuffer {
    std::string heap;
    char* map = nullptr;
    std::size_t mapLength = 0;
    std::size_t length = 0;  // bytes of the file
    char* Data() { return map ? map : heap.data(); }
    ~ReadBuffer() {
        if (map) ::munmap(map, mapLength);
    }
};

constexpr std::size_t kChunk = std::size_t{1} << 20;  // bytes asked for by one read

// Reserves zeroed anonymous memory for a regular file of `size` bytes and the slack. Only the
// pages that are filled become resident.
bool Reserve(std::size_t size, ReadBuffer& buf) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t total = (size + kSlack + page - 1) / page * page;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    // Large pages fill hundreds of megabytes several times faster, where the system has them.
    ::madvise(base, total, MADV_HUGEPAGE);
    buf.map = static_cast<char*>(base);
    buf.mapLength = total;
    return true;
}

// Reads up to `size` bytes of the file into the reservation. The file is read, never mapped: a
// mapping of the file itself kills the program with SIGBUS at the next touch of the text once
// another program truncates or rewrites the file, or its disk fails. With `stopAtZero` the read
// ends with the chunk that holds the first zero byte, since taking bytes uses nothing after it.
bool Fill(int fd, std::size_t size, bool stopAtZero, ReadBuffer& buf) {
    std::size_t used = 0;
    while (used < size) {
        ssize_t n = ::read(fd, buf.map + used, std::min(size - used, kChunk));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;  // the file has become shorter since its size was taken
        const char* got = buf.map + used;
        used += static_cast<std::size_t>(n);
        if (stopAtZero && std::memchr(got, 0, static_cast<std::size_t>(n)) != nullptr) break;
    }
    buf.length = used;
    return true;
}

// Reads a stream whose size is not known into the heap buffer, followed by the slack.
bool ReadStream(int fd, ReadBuffer& buf) {
    if (ReadAll(fd, buf.heap) != 0) return false;
    buf.length = buf.heap.size();
    buf.heap.resize(buf.length + kSlack + 1, '\0');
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
    SourceText t;
    std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    EnsureFinalLineFeed(bytes);
    t.m_owned = std::move(bytes);
    t.m_data = t.m_owned.data();
    t.m_length = t.m_owned.size();
    return t;
}

std::string OpenErrorMessage(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:  // a part of the path that is no folder: the file does not exist either
            return Sjis("指定されたファイルまたはディレクトリがない");
        case EMFILE:
            return Sjis("オープンファイルが多すぎる");
        case EACCES:
            return Sjis("アクセスは許可されていない");
        default:
            return Sjis("ファイルを読み込めません。");
    }
}

// The rule: a file in an 8-bit code page holds no zero bytes at all, while UTF-16 text of any
// language keeps its line ends, separators and digits as code units with a zero high byte. So
// the file is UTF-16LE when it begins with the mark FF FE, or when (1) it has zero bytes in odd
// positions, at least one in every 128 code units, (2) more of them than zero bytes in even
// positions, (3) no zero code unit before its end, and (4) at least 90 % of its code units are
// characters that text is made of (ASCII controls of text and printables, Latin, Greek,
// Cyrillic, punctuation and symbols, kana, CJK ideographs, full-width forms, paired
// surrogates), which Shift_JIS bytes taken in pairs rarely are.
bool LooksLikeUtf16Le(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return true;
    // Only whole code units count: the zero an odd last byte would be read with is not the file's.
    std::size_t units = n / 2;
    // Trailing zero code units (padding some tools leave) do not count.
    while (units > 0) {
        std::size_t i = (units - 1) * 2;
        if (p[i] != 0 || p[i + 1] != 0) break;
        --units;
    }
    if (units < 1) return false;
    std::size_t zeroHigh = 0, zeroLow = 0, plausible = 0;
    for (std::size_t u = 0; u < units; ++u) {
        unsigned lo = p[2 * u];
        unsigned hi = p[2 * u + 1];
        unsigned c = hi << 8 | lo;
        if (c == 0) return false;
        if (hi == 0) ++zeroHigh;
        if (lo == 0) ++zeroLow;
        bool ok;
        if (c < 0x80) ok = c == 0x09 || c == 0x0A || c == 0x0D || c >= 0x20;
        else if (c >= 0xD800 && c <= 0xDBFF) {
            std::size_t v = u + 1;
            unsigned next = v < units ? (static_cast<unsigned>(p[2 * v + 1]) << 8 | p[2 * v]) : 0;
            ok = next >= 0xDC00 && next <= 0xDFFF;
            if (ok) {
                ++plausible;
                ++u;
            }
        } else {
            ok = (c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x4FF) || (c >= 0x2000 && c <= 0x27FF) ||
                 (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
                 (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xE000 && c <= 0xE757);
        }
        if (ok) ++plausible;
    }
    if (zeroHigh == 0 || zeroHigh * 128 < units) return false;
    if (zeroHigh <= zeroLow) return false;
    return plausible * 10 >= units * 9;
}

std::string ConvertUtf16Le(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(p[i] | (i + 1 < bytes.size() ? p[i + 1] << 8 : 0));
        if (c == 0) break;
        units.push_back(c);
    }
    std::u16string_view text(units);
    // Only the mark is dropped: a question mark that begins the file is the user's text.
    if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
    std::string out = EncodeUtf16Lossy(text);
    EnsureFinalLineFeed(out);
    return out;
}

std::string ConvertUtf8(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::string out = EncodeUtf8WithReferences(bytes);
    EnsureFinalLineFeed(out);
    return out;
}

Outcome ReadSourceFile(const std::string& sourceFileName, Charset mode, SourceText& out) {
    out.Release();
    int fd = ::open(sourceFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {Failure::Read, OpenErrorMessage(errno)};
    ReadBuffer buf;
    struct stat st {};
    bool read = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        read = Reserve(size, buf) && Fill(fd, size, mode == Charset::Ansi || mode == Charset::Utf8, buf);
    } else {
        // Pipes, devices and files whose size the system does not know; a folder fails here.
        try {
            read = ReadStream(fd, buf);
        } catch (const std::exception&) {
            read = false;  // more than the memory the program can have
        }
    }
    ::close(fd);
    if (!read) return {Failure::Read, Sjis("ファイルを読み込めません。")};

    std::string_view file(buf.Data(), buf.length);
    if (mode == Charset::Detect) mode = DetectCharset(file);
    bool utf16 = mode == Charset::Unicode || (mode == Charset::Auto && LooksLikeUtf16Le(file));
    if (utf16) {
        out.m_owned = ConvertUtf16Le(file);
        out.m_data = out.m_owned.data();
        out.m_length = out.m_owned.size();
        return {};
    }
    // Bytes up to the first zero byte; the slack after the file has room for the line feed.
    const void* nul = std::memchr(buf.Data(), 0, buf.length);
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buf.Data()) : buf.length;
    if (mode == Charset::Utf8) {
        out.m_owned = ConvertUtf8(std::string_view(buf.Data(), length));
        out.m_data = out.m_owned.data();
        out.m_length = out.m_owned.size();
        return {};
    }
    if (length == 0 || buf.Data()[length - 1] != '\n') buf.Data()[length++] = '\n';
    if (buf.map) {
        out.m_map = buf.map;
        out.m_mapLength = buf.mapLength;
        out.m_data = buf.map;
        buf.map = nullptr;
    } else {
        buf.heap.resize(length);
        out.m_owned = std::move(buf.heap);
        out.m_data = out.m_owned.data();
    }
    out.m_length = length;
    return {};
}

}  // namespace korvane
