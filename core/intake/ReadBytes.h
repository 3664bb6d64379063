// The reader's reads of a descriptor, shared by ReadSourceFile, ReadSourceStream and TextSource
// (defined in SourceReader.cpp). Only core/intake uses them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Outcome.h"

namespace korvane {

// Idle: a pipe or device gave nothing for as long as its reader may wait.
enum class ReadStatus { Done, TooLarge, NoMemory, Failed, Idle };

// The failure a status other than Done reports: the size message, the memory message, or
// "ファイルを読み込めません。".
Outcome ReadStatusFailure(ReadStatus status);

// Opens the input `path` for reading, without waiting for the writer of a pipe: -1 with errno
// set when it cannot be opened.
int OpenInput(const std::string& path);

// Reads up to `size` bytes of `fd` to `to`, as read(2) does, going on after an interruption. A
// read that would wait (a descriptor someone left non-blocking) waits for the data instead; with
// `idleMilliseconds` of 0 or more, no longer than that for each read: then -1 with ETIMEDOUT.
ssize_t ReadSome(int fd, char* to, std::size_t size, int idleMilliseconds = -1);

// Whether everything after the input's text is zero bytes (a last byte of an odd length aside,
// which belongs to no code unit): the AUTO test's rule (3) on the rest of the input. `held` are
// the bytes after the text already read, up to the descriptor's offset `at`; `regular`: `fd` is
// a regular file of `size` bytes. The holes of a sparse file are skipped unread; a stream that
// goes on past anything that could be converted is TooLarge; one that gives nothing for
// `idleMilliseconds` (0 or more) is Idle.
ReadStatus RestIsZero(int fd, bool regular, std::size_t size, std::string_view held, std::size_t at, bool& zero,
                      int idleMilliseconds = -1);

}  // namespace korvane
