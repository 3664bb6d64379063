#include "core/intake/TextSource.h"

#include <algorithm>
#include <new>

#include "core/intake/CharsetDetect.h"
#include "core/intake/FormatDetect.h"
#include "core/intake/LookInParts.h"
#include "core/io/SystemError.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

namespace korvane {

TextSource::TextSource(std::size_t pieceBytes) : m_pieceBytes(std::max<std::size_t>(pieceBytes, 16)) {}

// A piece, or a small input whole.
std::size_t TextSource::BufferBytes() const {
    // A stream's bytes are in memory already: small pieces of them cost no reads, and keep the
    // memory a pass takes beside them small.
    const std::size_t piece = m_bytes.IsFile() ? m_pieceBytes : std::min<std::size_t>(m_pieceBytes, 64 * 1024);
    return std::max<std::size_t>(16, std::min(piece, m_bytes.Size()));
}

namespace {

// How much of a stream is read in `mode`. Shift_JIS text ends at its first zero byte and UTF-16
// text at its first zero code unit, so reading stops there: an endless or sparse input of zero
// bytes costs one chunk. Past the longest input that can be converted nothing can be used.
// Where zero bytes are text, reading goes on to the stream's end.
ByteSource::Bound StreamBound(Charset mode, bool zeroIsText) {
    const bool bytewise = mode == Charset::Ansi || mode == Charset::Utf8;
    return {(mode == Charset::Ansi ? kMaxSourceBytes : kMaxStreamBytes) + 1,
            zeroIsText ? TextStop::None : bytewise ? TextStop::ZeroByte : TextStop::ZeroUnit};
}

}  // namespace

Outcome TextSource::OpenFile(const std::string& path, Charset mode) try {
    Outcome opened = m_bytes.OpenFile(path, StreamBound(mode, m_zeroIsText));
    if (!opened.ok()) return opened;
    return Opened(mode);
} catch (const std::bad_alloc&) {
    return OutOfMemory();
}

Outcome TextSource::OpenFile(int fd, Charset mode, Charset* detected) try {
    Outcome opened = m_bytes.OpenFile(fd, StreamBound(mode, m_zeroIsText));
    if (!opened.ok()) return opened;
    if (detected) {
        *detected = Charset::Ansi;
        const Outcome found = Decide(Charset::Detect);
        if (!found.ok() && found.message == Message::ChangedWhileRead) return found;
        if (found.ok()) *detected = m_charset;
    }
    return Opened(mode);
} catch (const std::bad_alloc&) {
    return OutOfMemory();
}

Outcome TextSource::OpenStream(int fd, Charset mode, int idleMilliseconds) try {
    // Without the size bound a stream of any length is read: into a scratch file, not memory.
    // Deciding Auto or Detect looks past the text's end into the stream, which stays in memory.
    const bool spill = !m_bounded && mode != Charset::Auto && mode != Charset::Detect;
    const ByteSource::Bound bound = StreamBound(mode, m_zeroIsText);
    Outcome loaded = spill ? m_bytes.SpillStream(fd, bound, idleMilliseconds)
                           : m_bytes.LoadStream(fd, bound, idleMilliseconds);
    if (!loaded.ok()) return loaded;
    return Opened(mode);
} catch (const std::bad_alloc&) {
    return OutOfMemory();
}

// The charset decided; where zero bytes are text, the zero bytes at the end are not.
Outcome TextSource::Opened(Charset mode) {
    Outcome decided = Decide(mode);
    if (!decided.ok() || !m_zeroIsText) return decided;
    return m_bytes.EndOfNonZero(m_charset == Charset::Unicode ? 2 : 1, m_textLength);
}

void TextSource::ReportTextEndedAtZero(std::function<void(std::size_t line, bool looksUtf16)> report) {
    m_zeroReport = std::move(report);
}

// Tells the line of the zero byte that ended the text, where text other than zero bytes follows.
Outcome TextSource::ReportZero() {
    const std::size_t at = m_decoder.ZeroAt();
    if (!m_zeroReport || m_zeroReported || at == PieceDecoder::kNoZero) return {};
    m_zeroReported = true;
    const std::size_t unit = m_charset == Charset::Unicode ? 2 : 1;
    bool more = false;
    Outcome looked = m_bytes.NonZeroAfter(at + unit, more);
    if (!looked.ok() || !more) return looked;
    std::size_t lineFeeds = 0;
    Outcome counted = m_bytes.CountLineFeeds(at, unit, m_swap, lineFeeds);
    if (!counted.ok()) return counted;
    // Whether Detect would read the file as UTF-16, asked of the same file (a stream's bytes are
    // not asked: what it held past the text is not all of it).
    bool looksUtf16 = false;
    if (m_bytes.IsFile()) {
        const Charset charset = m_charset;
        const bool swap = m_swap;
        looksUtf16 = Decide(Charset::Detect).ok() && m_charset == Charset::Unicode;
        m_charset = charset;
        m_swap = swap;
    }
    m_zeroReport(lineFeeds + 1, looksUtf16);
    return {};
}

// Reads the input into the `size` bytes at `to` until they are full (`held` of them) or the
// input ends (`eof`).
Outcome TextSource::Fill(char* to, std::size_t size, std::size_t& held, bool& eof) {
    held = 0;
    eof = false;
    // No further than the text, where the zero bytes after it are no text.
    const bool capped = m_textLength != static_cast<std::size_t>(-1);
    if (capped) size = std::min(size, m_textLength - std::min(m_position, m_textLength));
    while (held < size) {
        std::size_t got = 0;
        Outcome read = m_bytes.Read(to + held, size - held, got);
        if (!read.ok()) return read;
        if (got == 0) {
            eof = true;
            break;
        }
        held += got;
    }
    m_position += held;
    if (capped && m_position >= m_textLength) eof = true;
    return {};
}

// Auto and Detect in a pass over the input (see CharsetDecision); past the first zero code unit
// only whether the rest is zero bytes is looked at, and the holes of a sparse file are skipped.
// The UTF-16 statistic is put off in the first pass: an input with a zero byte is read a second
// time to take it.
Outcome TextSource::Decide(Charset mode) {
    m_swap = false;
    m_charset = mode;
    if (mode != Charset::Auto && mode != Charset::Detect) return {};
    // A large file is looked at first in parts, on a few threads at once (see LookInParts);
    // a small one, or one whose text is cut short, in order.
    if (m_textLength == static_cast<std::size_t>(-1) && m_decisionThreads != 1) {
        const std::size_t block = ReadWitness::kBlock;
        const std::size_t partBytes = std::min((m_pieceBytes + block - 1) / block * block, std::size_t{4} << 20);
        PartsLook look = PartsLook::NotTaken;
        Charset charset = Charset::Ansi;
        Outcome looked = LookInParts(m_bytes, mode, partBytes, m_decisionThreads, look, charset);
        if (!looked.ok()) return looked;
        if (look == PartsLook::Decided) {
            m_charset = charset;
            return {};
        }
    }
    std::string buf(BufferBytes(), '\0');
    for (const bool deferred : {true, false}) {
        std::size_t read = 0;
        bool eof = false, restZero = true;
        CharsetDecision decision(mode, m_bytes.Size(), deferred);
        Outcome begun = m_bytes.BeginPass();
        if (!begun.ok()) return begun;
        while (!eof) {
            const std::size_t base = read;
            std::size_t held = 0;
            Outcome filled = Fill(buf.data(), buf.size(), held, eof);
            if (!filled.ok()) return filled;
            read += held;
            decision.Add(std::string_view(buf.data(), held), eof);
            // A mark decides, and so does text that the rest cannot make Unicode: the rest is not
            // read.
            if (decision.Settled() || decision.Foregone() || decision.NeedsSecondLook()) break;
            if (decision.TextEnded()) {
                const std::size_t from = decision.TextEnd() + 2 - base;
                Outcome rest = m_bytes.RestIsZero(std::string_view(buf.data() + from, held - from), restZero);
                if (!rest.ok()) return rest;
                break;
            }
        }
        Outcome ended = m_bytes.EndPass();
        if (!ended.ok()) return ended;
        if (decision.NeedsSecondLook()) continue;
        m_charset = decision.Decide(restZero);
        m_swap = decision.SwapBytes();
        return {};
    }
    return {};  // not reached: the second pass does not defer
}

Outcome TextSource::DecideFormat(InputFormat requested) try {
    m_format = requested;
    if (requested != InputFormat::Auto) return {};
    // The separators and quotes are ASCII, and no Shift_JIS trail byte is one of them: the code
    // page text of Shift_JIS input tells as its UTF-8 copy would, without the copy.
    std::string head;
    Outcome read = Begin(m_charset == Charset::Ansi ? Kind::CodePage : Kind::Utf8, false);
    bool whole = false;
    while (read.ok() && head.size() < kFormatSampleBytes) {
        std::string_view piece;
        read = Next(piece);
        if (!read.ok()) break;
        if (piece.empty()) {
            whole = true;
            break;
        }
        head.append(piece.substr(0, kFormatSampleBytes - head.size()));
    }
    if (!read.ok()) return read;
    // A pass left before its end ends here: the bytes it read are compared as a whole pass's.
    if (!m_passEnded) {
        m_passEnded = true;
        Outcome ended = m_bytes.EndPass();
        if (!ended.ok()) return ended;
    }
    m_format = DetectQuotedFormat(head, whole);
    return {};
} catch (const std::bad_alloc&) {
    return OutOfMemory();
}

bool TextSource::ReadAsShortUtf16() const {
    // An odd last byte is a code unit of its own: its two bytes there may be one more.
    return m_charset == Charset::Unicode && m_bytes.Size() < kMaxSourceBytes;
}

Outcome TextSource::Begin(Kind kind, bool dropTabs) {
    m_kind = kind;
    m_counted = 0;
    // No character of UTF-8 text takes more than 3.5 times its bytes in the code page text (U+07FF,
    // two bytes, is the reference "&#x7FF;"; a byte of no character is one "?"), and no pass
    // reads past the size the input had when it was opened: shorter input needs no count.
    m_copyWithinBound = m_bytes.Size() <= kMaxSourceBytes / 7 * 2;
    m_passEnded = false;
    // UTF-8 and UTF-16 bytes are decoded into the UTF-8 copy straight; code page bytes are
    // counted first, and their copy made of them (see Next).
    const TextKind decoded = m_charset == Charset::Ansi ? TextKind::CodePage : kind;
    const std::size_t bufferBytes = BufferBytes();
    m_decoder.Begin(m_charset, m_swap, decoded, bufferBytes, m_zeroIsText);
    m_position = 0;
    m_copyMaker.Begin(dropTabs);
    m_given = 0;
    m_keeping = !m_bytes.IsFile() && m_charset != Charset::Ansi && kind == Kind::CodePage && !m_decodedWhole;
    if (m_keeping) m_decoded.Clear();
    return m_bytes.BeginPass();
}

Outcome TextSource::Next(std::string_view& piece) try {
    piece = {};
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
    return OutOfMemory();
}

// The next piece the decoder makes of the input's bytes, which are read as it wants them: up to
// the end of the text, and no further than the size bound, which counts the code page text
// (the final line feed aside).
Outcome TextSource::NextDecoded(std::string_view& piece) {
    piece = {};
    if (m_kind == Kind::CodePage && m_decodedWhole) {
        // Counted when it was decoded, and found within the bound.
        piece = m_decoded.View().substr(m_given, BufferBytes());
        m_given += piece.size();
        return {};
    }
    while (!m_decoder.Done()) {
        if (m_decoder.WantsBytes()) {
            std::size_t held = 0;
            bool eof = false;
            Outcome read = Fill(m_decoder.Room(), m_decoder.RoomSize(), held, eof);
            if (!read.ok()) return read;
            m_decoder.Added(held, eof);
        }
        piece = m_decoder.Next();
        if (piece.empty()) continue;
        // Once Done, the piece is the line feed the decoder ended the text with.
        const bool copyCounted = m_countCopy && m_kind == Kind::Utf8 && m_charset == Charset::Utf8 && !m_copyWithinBound;
        if (m_bounded && !m_decoder.Done() && (m_kind == Kind::CodePage || m_charset == Charset::Ansi || copyCounted)) {
            std::size_t counted = copyCounted ? Utf8ToCp932Length(piece) : piece.size();
            if (m_quotedFormat) counted -= static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '"'));
            m_counted += counted;
            if (m_counted > kMaxSourceBytes) return FailWith(Message::TooLarge);
        }
        // Kept with the stream's bytes within the window's size bound, else decoded again in
        // each pass, as where the memory is not there.
        if (m_keeping && (m_bytes.Size() + m_decoded.View().size() + piece.size() > kMaxHeldStreamBytes ||
                          !m_decoded.Append(piece))) {
            m_keeping = false;
            m_decoded.Free();
        }
        return {};
    }
    // The pass is over: only a file that read as it did before (and as it was opened) counts.
    if (!m_passEnded) {
        m_passEnded = true;
        m_decodedWhole = m_keeping;
        Outcome ended = m_bytes.EndPass();
        if (!ended.ok()) return ended;
        return ReportZero();
    }
    return {};
}

}  // namespace korvane
