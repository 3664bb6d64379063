/*
 * Gathers the whole text of an input into one SourceText, which holds its bytes either in a string
 * or in an anonymous mapping it must unmap. The two read functions drop old results, open a
 * TextSource and hand it to Gather, which runs one pass for the code page text and, where wanted,
 * a second for the UTF-8 copy. On failure both results are left empty.
 */
#include "core/intake/WholeSource.h"

#include <sys/mman.h>

#include <new>
#include <utility>

#include "core/intake/SourceDecoder.h"
#include "core/intake/TextSource.h"
#include "core/io/SystemError.h"

namespace korvane {

SourceText::~SourceText() { Release(); }

SourceText::SourceText(SourceText&& other) noexcept { *this = std::move(other); }

SourceText& SourceText::operator=(SourceText&& other) noexcept {
    if (this == &other) return *this;
    Release();
    // A short string keeps its bytes inside the object, so they change address when moved. Owned
    // text therefore takes its pointer from m_owned after the move, while mapped text keeps its
    // address.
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
    // Swapping with an empty string gives the memory back, where clear() may keep the capacity.
    std::string().swap(m_owned);
    m_data = nullptr;
    m_length = 0;
}

SourceText SourceText::FromBytes(std::string bytes) {
    // Text ends at the first zero byte: "ab\0cd" is cut to "ab" before the final line feed is seen
    // to.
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
        // The call that gives the empty piece also ends the pass and reports a file changed
        // meanwhile, so the loop must run up to it.
        if (piece.empty()) break;
        if (!buf.Append(piece)) return OutOfMemory();
    }
    // Taken before Release gives the mapping away; the capacity is what munmap needs, the length
    // only the text.
    const std::size_t length = buf.View().size();
    std::size_t capacity = 0;
    char* map = buf.Release(capacity);
    into = SourceText::AdoptingMapping(map, capacity, length);
    return {};
}

// The text of the opened `source` into `out`, and into `copy` where the input has a UTF-8 copy.
Outcome Gather(TextSource& source, Outcome opened, SourceText& out, Utf8Copy* copy) try {
    Outcome read = std::move(opened);
    if (read.ok()) read = GatherText(source, TextSource::Kind::CodePage, out);
    const Charset decided = source.DecidedCharset();
    // Ansi input gets no copy, and Unicode only with `always`. A failure here also discards the
    // code page text already gathered.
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
    return OutOfMemory();
}

}  // namespace

Outcome ReadSourceFile(const std::string& sourceFileName, Charset mode, SourceText& out, Utf8Copy* copy) {
    out.Release();
    if (copy) copy->text.Release();
    TextSource source;
    Outcome opened = source.OpenFile(sourceFileName, mode);
    return Gather(source, std::move(opened), out, copy);
}

Outcome ReadSourceStream(int fd, Charset mode, SourceText& out, Utf8Copy* copy, int idleMilliseconds) {
    out.Release();
    if (copy) copy->text.Release();
    TextSource source;
    Outcome opened = source.OpenStream(fd, mode, idleMilliseconds);
    return Gather(source, std::move(opened), out, copy);
}

}  // namespace korvane
