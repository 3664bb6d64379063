// What the program can tell its user about a failure, as data: which message it is, and the
// pieces that fill its places. The texts themselves, and their rendering for the window and for
// the terminal, are in core/text/Messages.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvane {

enum class Message {
    // No message: a success, or a failure the user chose (a cancel).
    None,
    // Opening and reading a file.
    NoSuchFile,
    TooManyOpenFiles,
    AccessDenied,
    CannotRead,
    TooLarge,
    // A file that changed while it was read.
    ChangedWhileRead,
    // A pipe or device that gave nothing for as long as the converter may wait.
    InputIdle,
    // Another kind of file than text: the kind, then what to do.
    OfficeFile,
    NotTextFile,
    CompressedFile,
    // Splitting: after the name of the file that was split.
    TooManyRows,
    TooManyColumns,
    CannotProcess,
    // Splitting for the HTML5 page, which has none of those limits: the line and the limit passed.
    PageTooManyLines,
    PageTooManyColumns,
    PageCellTooLong,
    // Writing: the file's name, then the system's reason.
    CannotCreate,
    // The converter, while another program holds the page it writes in place: the file's name.
    WaitingForFile,
    // The settings file: its name.
    CannotWrite,
    OutOfMemory,
    // The window.
    NoClipboardText,
    CloseCancelled,
    CannotStartBrowser,
    // The converter: the charset an input read as Shift_JIS looks like.
    CharsetHint,
    // The converter: the line where a zero byte ends the classic page's text; the same, for
    // input that looks like UTF-16 read as Shift_JIS.
    ZeroByteEndsText,
    ZeroByteEndsUtf16Text,
    // A batch: the page, then the input whose page it would overwrite.
    SamePage,
    // The system's reason for an error code, alone.
    SystemReason,
    // The system's reason for an error code without a text of its own: the code, its name.
    SystemError,
};

// One piece of a message, in the place of a "{}" of its text. What its bytes are depends on its
// kind, and each rendering takes them accordingly.
struct MessagePiece {
    enum class Kind {
        Name,      // a file's name as the file system has it (its bytes, as given)
        CodePage,  // a text in the program's code page (the window's own texts, as it shows them)
        Words,     // the program's own words, UTF-8
        Number,    // a decimal number
        Reason,    // the system's reason for the error code `number`
    };
    Kind kind = Kind::Words;
    std::string text;      // Name, CodePage, Words
    long long number = 0;  // Number, Reason

    static MessagePiece Name(std::string name) { return {Kind::Name, std::move(name), 0}; }
    static MessagePiece CodePage(std::string text) { return {Kind::CodePage, std::move(text), 0}; }
    static MessagePiece Words(std::string words) { return {Kind::Words, std::move(words), 0}; }
    static MessagePiece Number(long long n) { return {Kind::Number, {}, n}; }
    static MessagePiece Reason(int err) { return {Kind::Reason, {}, err}; }
};

using MessagePieces = std::vector<MessagePiece>;

}  // namespace korvane
