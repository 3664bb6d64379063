// Telling the charset of a file from its bytes, and reading bytes already in memory as a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/intake/SourceReader.h"

namespace korvane {

// Valid multi-byte characters needed for every stray byte (one that begins no valid UTF-8
// sequence) in a text that is still taken as UTF-8.
constexpr std::size_t kStrayBytesPer = 16;

// True when `bytes` begin with the UTF-8 mark, or hold at least one valid multi-byte sequence
// and at most one stray byte for every kStrayBytesPer of them.
bool LooksLikeUtf8(std::string_view bytes);

// LooksLikeUtf8 over a text given in pieces of any size: Add each piece (`last` for the final
// one), then ask.
class Utf8Tally {
public:
    void Add(std::string_view bytes, bool last);
    bool LooksLikeUtf8() const;

private:
    std::size_t m_multiByte = 0;
    std::size_t m_stray = 0;
    bool m_started = false;
    bool m_mark = false;
    std::string m_carry;  // the start of a sequence the last piece ended in
};

// True when `bytes` begin with the big endian UTF-16 mark FE FF.
bool HasUtf16BeMark(std::string_view bytes);

// Swaps the two bytes of every UTF-16 code unit in place: big endian becomes little endian.
void SwapUtf16Bytes(char* data, std::size_t size);

// The charset a whole file is read in under Charset::Detect: Unicode, Utf8 or Ansi; the order
// of the tests is given in the source.
Charset DetectCharset(std::string_view bytes);

// `bytes` read exactly as ReadSourceFile reads a file of those bytes in `mode`.
SourceText DecodeSourceBytes(std::string bytes, Charset mode);

}  // namespace korvane
