// Telling the charset of a file from its bytes, and reading bytes already in memory as a file.
#pragma once

#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/intake/SourceReader.h"

namespace korvane {

// True when `bytes` begin with the UTF-8 mark, or are valid UTF-8 throughout and hold at least
// one multi-byte sequence.
bool LooksLikeUtf8(std::string_view bytes);

// The charset a whole file is read in under Charset::Detect: Unicode, Utf8 or Ansi; the order
// of the tests is given in the source.
Charset DetectCharset(std::string_view bytes);

// `bytes` read exactly as ReadSourceFile reads a file of those bytes in `mode`.
SourceText DecodeSourceBytes(std::string bytes, Charset mode);

}  // namespace korvane
