// Text file reading: turns an input file into the source text of one conversion run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/base/Outcome.h"
#include "core/intake/FieldSplitter.h"

namespace korvane {

// The longest source text that can split within the limits: every line with the most fields of
// the most bytes, their separators, a carriage return and the line feed. A longer text is
// refused as it is read.
constexpr std::size_t kMaxSourceBytes =
    std::size_t{kMaxLines} * (std::size_t{kMaxFields} * (kMaxFieldBytes + 1) + 1);

// The whole input of one run: Shift_JIS bytes that end with a line feed and hold no NUL.
// The text is the program's own copy, in memory of its own: a file changed after the read
// does not change it.
class SourceText {
public:
    SourceText() = default;
    ~SourceText();
    SourceText(SourceText&& other) noexcept;
    SourceText& operator=(SourceText&& other) noexcept;
    SourceText(const SourceText&) = delete;
    SourceText& operator=(const SourceText&) = delete;

    // The bytes up to the first NUL, with a final line feed ensured (the clipboard's rule).
    static SourceText FromBytes(std::string bytes);
    // `text` as it is (the reader has applied the rules).
    static SourceText Owning(std::string text);
    // The first `length` bytes of the private anonymous mapping `map` of `mapLength` bytes, which
    // the text takes over and unmaps when it is released.
    static SourceText AdoptingMapping(char* map, std::size_t mapLength, std::size_t length);

    std::string_view View() const { return {m_data, m_length}; }
    bool Exists() const { return m_data != nullptr; }
    // Frees the text; View() is empty afterwards.
    void Release();

private:
    std::string m_owned;
    char* m_map = nullptr;
    std::size_t m_mapLength = 0;
    const char* m_data = nullptr;
    std::size_t m_length = 0;
};

// A UTF-8 copy of the text read, for a page that is not made of the code page text itself: it
// holds every character of the input as itself and splits as the code page text does (see
// Utf16LeToUtf8 and CleanUtf8), with a final line feed. Input read as Shift_JIS has none: its
// code page text is the input itself (see Cp932ToUtf8).
struct Utf8Copy {
    bool always = false;  // made for UTF-16 input too; otherwise only for input read as UTF-8
    SourceText text;      // empty when none was made
};

// Reads `sourceFileName` whole in `mode` into `out`, and into `copy` when one is given; a file is
// read in pieces (see TextSource), so that only its text is held. Fails with the message for the open error
// ("指定されたファイルまたはディレクトリがない", "オープンファイルが多すぎる",
// "アクセスは許可されていない", or "ファイルを読み込めません。" for any other open or read error,
// and for anything that is not a regular file: a pipe, a device or a folder, which are refused
// without waiting), with "このファイルは大きすぎて処理できません。" for a text longer than
// kMaxSourceBytes (whatever the size of the file), or with the memory message (Failure::Memory)
// when memory runs out.
Outcome ReadSourceFile(const std::string& sourceFileName, Charset mode, SourceText& out, Utf8Copy* copy = nullptr);

// Reads the open descriptor `fd` (standard input, a pipe or a device; a regular file too) to
// its end in `mode`, by the same rules and with the same messages; an endless stream ends
// with the size message once it is longer than any text that can be converted.
Outcome ReadSourceStream(int fd, Charset mode, SourceText& out, Utf8Copy* copy = nullptr);

// The message for a failed open with error code `err`.
std::string OpenErrorMessage(int err);

// The text of one conversion run, read a piece at a time and as often as the run needs it.
// From a regular file it is read in bounded pieces: the memory it takes does not grow with the
// file. The text is the one ReadSourceFile gives, and its UTF-8 copy the one it makes (see
// Utf8Copy), except that the size bound counts the code page text without the quotes of the
// quoted format, whatever the file's bytes: a UTF-8 or UTF-16 file may be larger than its text.
// Text already read whole (standard input) is held and given the same way.
class TextSource {
public:
    enum class Kind {
        CodePage,  // the code page text
        Utf8,      // the UTF-8 copy of it (see Utf8Copy; made from the code page text where needed)
    };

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
    // Whether the input is read as UTF-8, so that its UTF-8 copy is its own text.
    bool ReadAsUtf8() const;
    // The quoted format: quotes are not counted against the size bound.
    void SetQuotedFormat(bool quoted) { m_quotedFormat = quoted; }

    // Starts a pass over the text of `kind` from its beginning; `dropTabs` is the CSV rule for a
    // UTF-8 copy made of code page text (see Cp932ToUtf8).
    Outcome Begin(Kind kind, bool dropTabs);
    // The next piece of the text (which ends with a line feed); empty once all has been given.
    // Fails with ReadSourceFile's messages: "このファイルは大きすぎて処理できません。" once the code
    // page text passes kMaxSourceBytes, "ファイルを読み込めません。" for a read error.
    Outcome Next(std::string_view& piece);

private:
    Outcome Decide(Charset mode);
    std::size_t BufferBytes() const;
    Outcome NextRaw(std::string_view& piece);
    Outcome NextFromFile(std::string_view& piece, bool& ended);

    std::size_t m_pieceBytes;
    int m_fd = -1;
    std::size_t m_size = 0;
    Charset m_charset = Charset::Ansi;  // Ansi, Utf8 or Unicode once decided
    bool m_swap = false;                 // big endian UTF-16, read with its bytes swapped
    bool m_quotedFormat = false;
    bool m_holding = false;
    SourceText m_text;
    SourceText m_copy;
    std::string m_madeCopy;
    // The pass under way.
    Kind m_kind = Kind::CodePage;
    bool m_dropTabs = false;
    std::string m_raw;           // bytes read and not yet used
    std::size_t m_rawEnd = 0;    // bytes held in m_raw
    std::size_t m_scanned = 0;   // bytes of m_raw looked at for the end of the text
    bool m_rawDone = false;      // the text's end is in m_raw
    bool m_atStart = true;
    bool m_finalGiven = false;   // the final line feed has been looked after
    bool m_ended = false;
    bool m_heldGiven = false;
    char m_last = 0;             // the last byte given, 0 before the first
    std::size_t m_counted = 0;
    std::size_t m_readTotal = 0;  // bytes read from the file in this pass
    std::string m_piece;
    std::string m_pending;       // code page bytes waiting for the rest of their character
};

// UTF-16LE bytes up to the first zero code unit (an odd last byte is read with a zero after it)
// -> code page 932: a leading byte-order mark is dropped, every character the code page lacks
// becomes "?", and a final line feed is ensured.
std::string ConvertUtf16Le(std::string_view bytes);

// UTF-8 bytes -> code page 932: a leading byte-order mark is dropped, every character the code
// page lacks becomes a numeric character reference ("&#x20BB7;"), each byte of no valid
// sequence "?", and a final line feed is ensured.
std::string ConvertUtf8(std::string_view bytes);

}  // namespace korvane
