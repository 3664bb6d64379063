// The code page 932 tables, generated at build time from glibc's iconv ("CP932") by
// MakeCp932Tables.cpp and compiled into the program: nothing is opened or built at run time.
#pragma once

#include <cstdint>

namespace korvane::cp932 {

// Single byte -> code point; 0 when the byte is no character of its own (lead bytes included).
extern const char16_t kSingle[256];
// Double-byte code (lead << 8 | trail) -> code point; 0 when the code is no character.
extern const char16_t kDouble[65536];
// BMP code point -> the bytes the encoder writes (high byte 0 for a single byte); 0xFFFF when
// the code page lacks the character.
extern const std::uint16_t kEncode[65536];

}  // namespace korvane::cp932
