// Byte-level rules of Shift_JIS text shared by the reader, the splitter and the settings file.
#pragma once

#include <string_view>

namespace korvane {

// A Shift_JIS lead byte: it and the byte after it are one character, so the second byte is
// never read on its own (it may look like "]", "\" or an ASCII letter).
constexpr bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// A byte that can follow a lead byte as the second byte of its character.
constexpr bool IsTrailByte(unsigned char b) { return b >= 0x40 && b != 0x7F && b <= 0xFC; }

// `text` without bytes of 0x20 or less (blanks and control characters) at either end. Bytes from
// 0x80 up are never blank: a full-width space (0x81 0x40) is text.
constexpr std::string_view TrimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
    return text.substr(b, e - b);
}

}  // namespace korvane
