// The text of a run: the one way an input's bytes become text, a piece at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/Charset.h"
#include "core/base/Limits.h"
#include "core/base/Outcome.h"
#include "core/intake/SourceDecoder.h"
#include "core/intake/SourceReader.h"

namespace korvane {

// The text of one conversion run, read a piece at a time and as often as the run needs it, over
// the input's bytes (see ByteSource): a regular file is read in bounded pieces, so that the
// memory it takes does not grow with the file; a stream is read once, whole (into memory, or
// without the size bound into a scratch file, read as a file is), and its bytes decoded in the
// same pieces. Each pass starts from the first byte. The size bound counts the
// code page text without the quotes of the quoted format, whatever the input's bytes: a UTF-8 or
// UTF-16 input may be larger than its text.
class TextSource {
public:
    // The code page text, or its UTF-8 copy (made from the code page text where needed).
    using Kind = TextKind;

    // The bytes are decoded `pieceBytes` at a time (at least 16; tests use small pieces).
    explicit TextSource(std::size_t pieceBytes = std::size_t{1} << 20);
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // Reads the input `path` in `mode`; Auto and Detect are decided here by a pass over it. A
    // regular file is read as often as its text is asked for, and one that reports no size once,
    // as a stream; anything else (a pipe, a device or a folder) is refused without waiting, with
    // Message::CannotRead. Fails with the open error's message (see OpenErrorMessage), or
    // with the memory message.
    Outcome OpenFile(const std::string& path, Charset mode);
    // The same for `fd`, the input opened by OpenInput, which the source now owns. With
    // `detected`, the charset Detect would read the input in is found first, by the same pass
    // and decision as a conversion under Detect (Ansi when that pass fails other than with
    // Message::ChangedWhileRead, which fails the open).
    Outcome OpenFile(int fd, Charset mode, Charset* detected = nullptr);
    // Reads the open `fd` (standard input, a pipe or a device; a regular file too), which stays
    // the caller's, once to its end in `mode`, within a bound: fails as ByteSource::LoadStream
    // does, the bound being the longest input whose text can be converted.
    Outcome OpenStream(int fd, Charset mode, int idleMilliseconds = -1);
    // The charset the input is read in: Ansi, Utf8 or Unicode.
    Charset DecidedCharset() const { return m_charset; }
    // Whether decided UTF-16 is big endian (read with its bytes swapped).
    bool SwapsBytes() const { return m_swap; }
    // Whether the last pass's text began with the byte-order mark of its charset (dropped).
    bool DroppedMark() const { return m_decoder.DroppedMark(); }
    // Whether the text is read again from a file for each pass (not held, as a stream's is).
    bool FromFile() const { return m_bytes.IsFile(); }
    // Whether the input is read as UTF-8, so that its UTF-8 copy is its own text.
    bool ReadAsUtf8() const { return m_charset == Charset::Utf8; }
    // Whether the input is read as UTF-16 and too short for its code page text to pass the size
    // bound, whatever it holds: no code unit takes more than two bytes there.
    bool ReadAsShortUtf16() const;
    // The quoted format: quotes are not counted against the size bound.
    void SetQuotedFormat(bool quoted) { m_quotedFormat = quoted; }
    // Decides the format the text is split in, once its charset is: `requested`, or for
    // InputFormat::Auto the one DetectQuotedFormat finds in the first kFormatSampleBytes of the
    // text (read in a pass of their own). Fails as a pass does.
    Outcome DecideFormat(InputFormat requested);
    // The format decided (InputFormat::Csv until DecideFormat).
    InputFormat DecidedFormat() const { return m_format; }
    // Lifts the size bound from the text (for a page without the program's limits). Called
    // before OpenStream, it reads a stream of any length, held in a scratch file rather than in
    // memory (see ByteSource::SpillStream), but in Auto and Detect, which read it within the
    // bound OpenStream names.
    void LiftSizeBound() { m_bounded = false; }
    // Zero bytes (and zero code units) are characters of the text, which goes on after them
    // (for the HTML5 page, which shows each as U+FFFD); only zero bytes that run to the input's
    // end are no text, as the window takes them. Called before OpenFile or OpenStream.
    void ZeroBytesAreText() { m_zeroIsText = true; }
    // Where a zero byte ends the text (the window's rule) and more than zero bytes follow it,
    // `report` is told the line it is on (1 for the first), and for a file whether Detect reads
    // it as UTF-16, once, at the end of the first pass that finds it unchanged.
    void ReportTextEndedAtZero(std::function<void(std::size_t line, bool looksUtf16)> report);
    // A pass over the UTF-8 copy of UTF-8 input counts the code page text the copy stands for
    // (see Utf8ToCp932Length) against the size bound, as a pass over that text does.
    void CountCopyAsCodePage() { m_countCopy = true; }

    // The threads the charset decision reads a large file on (0, the default: as many as the
    // processors allow; 1: the caller's alone, in order). The decision is the same.
    void SetDecisionThreads(int threads) { m_decisionThreads = threads; }

    // Starts a pass over the text of `kind` from its beginning; `dropTabs` is the CSV rule for a
    // UTF-8 copy made of code page text (see Cp932ToUtf8).
    Outcome Begin(Kind kind, bool dropTabs);
    // The next piece of the text (which ends with a line feed); empty once all has been given.
    // Fails with Message::TooLarge once the code page text passes
    // kMaxSourceBytes, Message::CannotRead for a read error; and with
    // Message::ChangedWhileRead when a file's bytes differ from an earlier pass's, or
    // its size or times from those it had when it was opened (checked as the pass ends).
    Outcome Next(std::string_view& piece);

private:
    Outcome Decide(Charset mode);
    Outcome Opened(Charset mode);
    Outcome ReportZero();
    std::size_t BufferBytes() const;
    Outcome Fill(char* to, std::size_t size, std::size_t& held, bool& eof);
    Outcome NextDecoded(std::string_view& piece);

    std::size_t m_pieceBytes;
    ByteSource m_bytes;
    Charset m_charset = Charset::Ansi;  // Ansi, Utf8 or Unicode once decided
    bool m_swap = false;                 // big endian UTF-16, read with its bytes swapped
    bool m_quotedFormat = false;
    InputFormat m_format = InputFormat::Csv;
    bool m_bounded = true;         // the code page text counted against kMaxSourceBytes
    bool m_countCopy = false;      // and in a pass over the UTF-8 copy of UTF-8 input too
    bool m_zeroIsText = false;
    int m_decisionThreads = 0;
    std::size_t m_textLength = static_cast<std::size_t>(-1);  // bytes of text, the zero bytes after aside
    std::function<void(std::size_t, bool)> m_zeroReport;
    bool m_zeroReported = false;
    // The pass under way.
    Kind m_kind = Kind::CodePage;
    std::size_t m_counted = 0;    // code page bytes counted against the size bound
    std::size_t m_position = 0;   // bytes of the input read
    bool m_copyWithinBound = false;  // the UTF-8 input is too short to pass the bound
    bool m_passEnded = false;
    PieceDecoder m_decoder;
    Utf8CopyMaker m_copyMaker;    // the UTF-8 copy of code page text
    // A stream's code page text where it is decoded from UTF-8 or UTF-16, kept from its first
    // whole pass, so that later passes over the same memory do not decode it again.
    ReadBuffer m_decoded;
    bool m_decodedWhole = false;
    bool m_keeping = false;       // this pass keeps what it decodes
    std::size_t m_given = 0;      // bytes of the kept text given in this pass
};

}  // namespace korvane
