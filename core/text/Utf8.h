// UTF-8: the program's one strict decoder and its encoder, used by the code page conversions, the
// reader's charset decisions, the code view's codec and the converter's terminal lines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/text/kernels/Words.h"

namespace korvane {

// The word tests and loads of the word loops, and FewBytes, are in core/text/kernels/Words.h.
using kernels::FewBytes;

// The byte-order mark of UTF-8, and whether `bytes` begin with it.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr bool StartsWithUtf8Mark(std::string_view bytes) { return bytes.starts_with(kUtf8Mark); }

// Where text in UTF-8 may be cut at or just before `cut` so that no sequence is parted: before
// the byte that starts the character `cut` falls in, or at `cut` itself when three
// continuation bytes lie before it (no valid sequence crosses them) or it is past the end.
constexpr std::size_t Utf8Cut(std::string_view bytes, std::size_t cut) {
    if (cut >= bytes.size()) return cut;
    auto continues = [&](std::size_t i) { return (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; };
    std::size_t back = cut;
    for (int k = 0; k < 3 && back > 0 && continues(back); ++k) --back;
    return continues(back) ? cut : back;
}

// Whether the three bytes at p[0] are a character of U+1000 to U+CFFF or U+E000 to U+FFFF, kana
// and kanji among them: a lead byte that allows every continuation (no overlong form and no
// surrogate to rule out), then two continuation bytes.
constexpr bool IsWholeThreeByteRun(const unsigned char* p) {
    return p[0] >= 0xE1 && p[0] <= 0xEF && p[0] != 0xED && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80;
}

// The code point of the valid UTF-8 sequence at p[i] (of at most n - i bytes) and its length,
// or length 0 when p[i] starts no valid sequence: a continuation byte, a lead byte without its
// continuation bytes, an overlong form, a surrogate or a code point past U+10FFFF.
struct Utf8Char {
    char32_t cp;
    int length;
};

inline Utf8Char NextUtf8(const unsigned char* p, std::size_t i, std::size_t n) {
    const unsigned char b = p[i];
    if (b < 0x80) return {b, 1};
    int len = 0;
    char32_t cp = 0, min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    }
    if (len == 0 || i + static_cast<std::size_t>(len) > n) return {0, 0};
    for (int k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return {0, 0};
        cp = cp << 6 | (p[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, len};
}

// Writes the UTF-8 form of `cp` (a Unicode scalar value) at `out`; returns the end of it.
inline char* PutUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | cp >> 6);
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | cp >> 12);
        *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | cp >> 18);
        *out++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Appends the UTF-8 form of `cp` (a Unicode scalar value) to `out`.
inline void AppendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(PutUtf8(bytes, cp) - bytes));
}

}  // namespace korvane
