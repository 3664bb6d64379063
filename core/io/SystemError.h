// The system's reason for a failed file operation, in the program's language.
#pragma once

#include <string>

#include "core/text/Messages.h"

namespace korvane {

// SystemErrorText(err), the system's reason, is in core/text/Messages.h.

// "ファイル \"<path>\" を作成できません。<reason>", the message of a file that cannot be written;
// `path` is the file system's (UTF-8) name.
std::string CannotCreateMessage(const std::string& path, int err);

// "メモリが不足しているため、処理を続けられません。", the message of a run that ran out of memory
// (reading, converting or writing); nothing was written and the old output stays.
std::string OutOfMemoryMessage();

}  // namespace korvane
