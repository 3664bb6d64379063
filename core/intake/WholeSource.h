// The whole text of an input, for those who take it at once: the window's Open, and the
// clipboard's text. It is the pieces of a TextSource gathered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/base/Limits.h"
#include "core/base/Outcome.h"

namespace korvane {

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

// Reads `sourceFileName` whole in `mode` into `out`, and into `copy` when one is given: the
// pieces of a TextSource gathered, so that only the text is held. Fails with the message for the
// open error (Message::NoSuchFile, Message::TooManyOpenFiles,
// Message::AccessDenied, or Message::CannotRead for any other open or read error,
// and for anything that is not a regular file: a pipe, a device or a folder, which are refused
// without waiting), with Message::TooLarge for a text longer than
// kMaxSourceBytes (whatever the size of the file), with Message::ChangedWhileRead
// for a file rewritten while it is read, or with the memory message (Failure::Memory) when
// memory runs out.
Outcome ReadSourceFile(const std::string& sourceFileName, Charset mode, SourceText& out, Utf8Copy* copy = nullptr);

// Reads the open descriptor `fd` (standard input, a pipe or a device; a regular file too) to
// its end in `mode`, by the same rules and with the same messages; an endless stream ends
// with the size message once it is longer than any text that can be converted. With
// `idleMilliseconds` of 0 or more, a stream that gives nothing for that long (a pipe whose
// writer never comes, or never writes or closes) fails with Message::InputIdle.
Outcome ReadSourceStream(int fd, Charset mode, SourceText& out, Utf8Copy* copy = nullptr, int idleMilliseconds = -1);

}  // namespace korvane
