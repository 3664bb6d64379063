// Every text the program says to its user about a failure, in one table with the kind of
// failure each one reports. The texts are UTF-8 here; a message is said in the program's code
// page (Say) or, by the converter, as UTF-8 for the terminal (SayUtf8).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/base/Outcome.h"

namespace korvane {

enum class Message {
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
    // A batch: the page, then the input whose page it would overwrite.
    SamePage,
    // The system's reason for an error code without a text of its own: the code, its name.
    SystemError,
};

// The kind of failure `id` reports (Failure::None for the window's notices).
Failure KindOf(Message id);

// The text of `id` in the program's code page, each "{}" in it replaced in turn by one of
// `pieces`, which are in the code page already.
std::string Say(Message id, std::initializer_list<std::string_view> pieces = {});

// The same as UTF-8, `pieces` being UTF-8 (or the bytes of a file name as given).
std::string SayUtf8(Message id, std::initializer_list<std::string_view> pieces = {});

// A failure of kind KindOf(`id`) with its text, keeping the file it concerns (`path`, the file
// system's name) and the system's error code `error` (0 when none).
Outcome FailWith(Message id, std::initializer_list<std::string_view> pieces = {}, std::string path = {}, int error = 0);

// The system's reason for error code `err`, as the user reads it after a message (code page).
std::string SystemErrorText(int err);

}  // namespace korvane
