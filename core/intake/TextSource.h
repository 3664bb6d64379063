// The text of a run read from a regular file a piece at a time, or held when it was read whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/base/Outcome.h"
#include "core/intake/ReadWitness.h"
#include "core/intake/SourceDecoder.h"
#include "core/intake/SourceReader.h"

namespace korvane {

// The text of one conversion run, read a piece at a time and as often as the run needs it.
// From a regular file it is read in bounded pieces: the memory it takes does not grow with the
// file. The text is the one ReadSourceFile gives, and its UTF-8 copy the one it makes (see
// Utf8Copy), except that the size bound counts the code page text without the quotes of the
// quoted format, whatever the file's bytes: a UTF-8 or UTF-16 file may be larger than its text.
// Text already read whole (standard input) is held and given the same way.
class TextSource {
public:
    // The code page text, or its UTF-8 copy (see Utf8Copy; made from the code page text where
    // needed).
    using Kind = TextKind;

    // A file is held `pieceBytes` bytes at a time (at least 16; tests use small pieces).
    explicit TextSource(std::size_t pieceBytes = std::size_t{1} << 20);
    ~TextSource();
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // Reads the regular file `path` in `mode`; Auto and Detect are decided here by a pass over
    // the file. Fails as ReadSourceFile does.
    Outcome OpenFile(const std::string& path, Charset mode);
    // The same for the regular file open as `fd`, which the source takes over and closes.
    Outcome OpenDescriptor(int fd, Charset mode);
    // The charset the file is read in: Ansi, Utf8 or Unicode.
    Charset DecidedCharset() const { return m_charset; }
    // Holds text read whole, and its UTF-8 copy when one was made.
    void Hold(SourceText text, SourceText copy);
    // Whether the text is read from a file (as often as it is asked for), not held.
    bool FromFile() const { return !m_holding; }
    // Whether the input is read as UTF-8, so that its UTF-8 copy is its own text.
    bool ReadAsUtf8() const;
    // The quoted format: quotes are not counted against the size bound.
    void SetQuotedFormat(bool quoted) { m_quotedFormat = quoted; }
    // Lifts the size bound from a file's text (for a page without the program's limits).
    void LiftSizeBound() { m_bounded = false; }

    // Starts a pass over the text of `kind` from its beginning; `dropTabs` is the CSV rule for a
    // UTF-8 copy made of code page text (see Cp932ToUtf8).
    Outcome Begin(Kind kind, bool dropTabs);
    // The next piece of the text (which ends with a line feed); empty once all has been given.
    // Fails with ReadSourceFile's messages: "このファイルは大きすぎて処理できません。" once the code
    // page text passes kMaxSourceBytes, "ファイルを読み込めません。" for a read error; and with
    // "読み込み中にファイルが変更されました。" when a file's bytes differ from an earlier pass's, or
    // its size or times from those it had when it was opened (checked as the pass ends).
    Outcome Next(std::string_view& piece);

private:
    Outcome Decide(Charset mode);
    std::size_t BufferBytes() const;
    Outcome Fill(char* to, std::size_t size, std::size_t& readSoFar, std::size_t& held, bool& eof);
    Outcome NextDecoded(std::string_view& piece);

    std::size_t m_pieceBytes;
    int m_fd = -1;
    std::size_t m_size = 0;
    Charset m_charset = Charset::Ansi;  // Ansi, Utf8 or Unicode once decided
    bool m_swap = false;                 // big endian UTF-16, read with its bytes swapped
    bool m_quotedFormat = false;
    bool m_bounded = true;
    bool m_holding = false;
    SourceText m_text;
    SourceText m_copy;
    // The pass under way.
    Kind m_kind = Kind::CodePage;
    bool m_dropTabs = false;
    bool m_heldGiven = false;
    std::size_t m_counted = 0;    // code page bytes counted against the size bound
    std::size_t m_readTotal = 0;  // bytes read from the file in this pass
    bool m_passEnded = false;
    ReadWitness m_witness;        // the bytes of every pass over a file, compared
    PieceDecoder m_decoder;
    Utf8CopyMaker m_copyMaker;    // the UTF-8 copy of code page text
    std::string m_piece;
};

}  // namespace korvane
