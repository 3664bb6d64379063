// How the bytes of an input become its text: UTF-16 and UTF-8 bytes into code page 932 text and
// into the UTF-8 copy (see Utf8Copy), a piece at a time. Which charset the bytes are read in is
// decided in CharsetDetect; reading them is the reader's (SourceReader, TextSource).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Charset.h"

namespace korvane {

// Every text ends with a line feed: one is added where the last line has none.
void EnsureFinalLineFeed(std::string& text);

// The text made of an input's bytes.
enum class TextKind {
    CodePage,  // the code page text
    Utf8,      // the UTF-8 copy of it (see Utf8Copy)
};

// The text of a file whose bytes come in order, as many at a time as the decoder has room for:
// the bytes up to the end of the text (the first zero byte; in UTF-16 the first zero code unit)
// become text in pieces that join into the text of all of them converted at once (EncodeUtf16Lossy,
// EncodeUtf8WithReferences, Utf16LeToUtf8, CleanUtf8). A character that the last bytes given cut
// waits for the rest of it, the byte-order mark is dropped (here, and only at the start), and
// the text ends with a line feed.
// Code page bytes (Ansi) are given as they are, whatever the kind; their UTF-8 copy is made of
// them by Utf8CopyMaker.
//
// Use: Begin; then, while not Done: where WantsBytes, read up to RoomSize bytes to Room and tell
// Added; take the piece Next gives (empty: more bytes are needed, or Done).
class PieceDecoder {
public:
    // Starts a text: bytes in `charset` (Ansi, Utf8 or Unicode; `swapBytes`: UTF-16 big endian,
    // the bytes of each code unit swapped as they come) into text of `kind`, with room for
    // `bufferBytes` bytes at a time (at least 16).
    // With `zeroIsText` a zero byte (or code unit) is a character of the text like any other,
    // which only the end of the bytes ends.
    void Begin(Charset charset, bool swapBytes, TextKind kind, std::size_t bufferBytes, bool zeroIsText = false);

    // Bytes are wanted until the end of the text is among those given; what follows is not.
    bool WantsBytes() const { return !m_textEnded; }
    // Where the next bytes go, and how many fit; the last piece is given up by then.
    char* Room() {
        Settle();
        return m_raw.data() + m_rawEnd;
    }
    std::size_t RoomSize() const { return m_raw.size() - (m_rawEnd - m_used); }
    // `count` bytes have been put at Room(); `last`: the file has no more.
    void Added(std::size_t count, bool last);

    // The next piece of text from the bytes given; empty when more bytes are needed, or once Done.
    // The line feed that ends a text without one comes alone, as the last piece. A piece lasts
    // until the next call of Next or Room: it may be the bytes given themselves.
    std::string_view Next();
    // Every piece has been given.
    bool Done() const { return m_finalGiven; }
    // Whether the pass's text began with a byte-order mark, which was dropped.
    bool DroppedMark() const { return m_droppedMark; }
    // Where in the bytes given the zero byte (or code unit) that ended the text is; kNoZero when
    // the bytes ended first.
    static constexpr std::size_t kNoZero = static_cast<std::size_t>(-1);
    std::size_t ZeroAt() const { return m_zeroAt; }

private:
    std::string_view DecodeHeld(bool& ended);
    // Moves the bytes after the last piece to the front, once that piece is used.
    void Settle();

    Charset m_charset = Charset::Ansi;
    bool m_swap = false;
    TextKind m_kind = TextKind::CodePage;
    std::string m_raw;           // bytes given and not yet used
    std::size_t m_rawEnd = 0;    // bytes held in m_raw
    std::size_t m_used = 0;      // bytes of m_raw that the last piece was made of
    std::size_t m_scanned = 0;   // bytes of m_raw looked at for the end of the text
    std::size_t m_consumed = 0;  // bytes given before m_raw's first
    std::size_t m_zeroAt = kNoZero;
    bool m_zeroIsText = false;
    bool m_textEnded = false;    // the text's end is in m_raw
    bool m_atStart = true;       // the mark may still be ahead
    bool m_droppedMark = false;  // the text began with its byte-order mark
    bool m_finalGiven = false;   // the final line feed has been looked after
    char m_last = 0;             // the last byte given, 0 before the first
    std::string m_piece;
    std::u16string m_units;  // UTF-16 code units read for the code page text
};

// The UTF-8 copy of code page text that comes in pieces: CRs, and tabs with `dropTabs` (the CSV
// rule), are dropped first, as the splitter drops them (see Cp932ToUtf8), and a piece ends after
// an ASCII byte, which no character goes on past.
class Utf8CopyMaker {
public:
    void Begin(bool dropTabs);
    // Takes the next piece of code page text (empty: the text has ended) and gives the UTF-8 of
    // the whole characters so far; empty when it has none yet.
    std::string_view Add(std::string_view codePage);
    // The end of the text has been added.
    bool Ended() const { return m_ended; }

private:
    bool m_dropTabs = false;
    bool m_ended = false;
    std::string m_pending;  // code page bytes waiting for the rest of their character
    std::string m_piece;
};

}  // namespace korvane
