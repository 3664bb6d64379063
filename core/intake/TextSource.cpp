#include "core/intake/TextSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "core/intake/CharsetDetect.h"
#include "core/intake/ReadBytes.h"
#include "core/io/SystemError.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

Outcome ReadFailed() { return {Failure::Read, Say(Message::CannotRead)}; }
Outcome Changed() { return FailWith(Message::ChangedWhileRead); }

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
    const int fd = OpenInput(path);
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
    m_witness.Watch(m_fd, st);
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

// Reads the file into the `size` bytes at `to` until they are full (`held` of them) or the file
// ends (`eof`); `readSoFar` counts the bytes read in this pass, which go no further than the
// size the file had when it was opened.
Outcome TextSource::Fill(char* to, std::size_t size, std::size_t& readSoFar, std::size_t& held, bool& eof) {
    held = 0;
    eof = false;
    while (held < size) {
        std::size_t want = size - held;
        if (m_size != 0) want = std::min(want, m_size - readSoFar);
        const ssize_t n = want == 0 ? 0 : ReadSome(m_fd, to + held, want);
        if (n < 0) return ReadFailed();
        if (n == 0) {
            eof = true;
            break;
        }
        if (!m_witness.Saw(to + held, static_cast<std::size_t>(n))) return Changed();
        held += static_cast<std::size_t>(n);
        readSoFar += static_cast<std::size_t>(n);
    }
    return {};
}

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
    m_witness.BeginPass();
    while (!eof) {
        const std::size_t base = read;
        std::size_t held = 0;
        Outcome filled = Fill(buf.data(), buf.size(), read, held, eof);
        if (!filled.ok()) return filled;
        decision.Add(std::string_view(buf.data(), held), eof);
        if (decision.Settled()) break;
        if (decision.TextEnded()) {
            const std::size_t from = decision.TextEnd() + 2 - base;
            const ReadStatus rest =
                RestIsZero(m_fd, m_size != 0, m_size, std::string_view(buf.data() + from, held - from), read, restZero);
            if (rest != ReadStatus::Done) return ReadStatusFailure(rest);
            break;
        }
    }
    if (!m_witness.EndPass()) return Changed();
    m_charset = decision.Decide(restZero);
    m_swap = decision.SwapBytes();
    return {};
}

Outcome TextSource::Begin(Kind kind, bool dropTabs) {
    m_kind = kind;
    m_dropTabs = dropTabs;
    m_heldGiven = false;
    m_counted = 0;
    m_readTotal = 0;
    m_passEnded = false;
    m_copyMaker.Begin(dropTabs);
    if (m_holding) return {};
    // UTF-8 and UTF-16 bytes are decoded into the UTF-8 copy straight; code page bytes are
    // counted first, and their copy made of them (see Next).
    const TextKind decoded = m_charset == Charset::Ansi ? TextKind::CodePage : kind;
    m_decoder.Begin(m_charset, m_swap, decoded, BufferBytes());
    m_witness.BeginPass();
    if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) return ReadFailed();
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
            m_piece = Utf8CopyOf(m_text.View(), Charset::Ansi, m_dropTabs);
            piece = m_piece;
        }
        return {};
    }
    if (m_kind == Kind::CodePage || m_charset != Charset::Ansi) return NextDecoded(piece);
    // The UTF-8 copy of code page text, made of the pieces as they are counted.
    while (!m_copyMaker.Ended()) {
        std::string_view text;
        Outcome read = NextDecoded(text);
        if (!read.ok()) return read;
        piece = m_copyMaker.Add(text);
        if (!piece.empty()) return {};
    }
    return {};
} catch (const std::bad_alloc&) {
    return {Failure::Memory, OutOfMemoryMessage()};
}

// The next piece the decoder makes of the file's bytes, which are read as it wants them: up to
// the end of the text, and no further than the size bound, which counts the code page text
// (the final line feed aside).
Outcome TextSource::NextDecoded(std::string_view& piece) {
    piece = {};
    while (!m_decoder.Done()) {
        if (m_decoder.WantsBytes()) {
            std::size_t held = 0;
            bool eof = false;
            Outcome read = Fill(m_decoder.Room(), m_decoder.RoomSize(), m_readTotal, held, eof);
            if (!read.ok()) return read;
            m_decoder.Added(held, eof);
        }
        piece = m_decoder.Next();
        if (piece.empty()) continue;
        // Once Done, the piece is the line feed the decoder ended the text with.
        if (m_bounded && !m_decoder.Done() && (m_kind == Kind::CodePage || m_charset == Charset::Ansi)) {
            std::size_t counted = piece.size();
            if (m_quotedFormat) counted -= static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '"'));
            m_counted += counted;
            if (m_counted > kMaxSourceBytes) return {Failure::Read, Say(Message::TooLarge)};
        }
        return {};
    }
    // The pass is over: only a file that read as it did before (and as it was opened) counts.
    if (!m_passEnded) {
        m_passEnded = true;
        if (!m_witness.EndPass()) return Changed();
    }
    return {};
}

}  // namespace korvane
