#include "core/intake/CharsetDetect.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace korvane {

namespace {

// Whether every byte of `bytes` belongs to a valid UTF-8 sequence; `multiByte` tells whether
// any sequence was longer than one byte.
bool IsValidUtf8(std::string_view bytes, bool& multiByte) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    multiByte = false;
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs, eight bytes at a time where they are long.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        while (i < n && p[i] < 0x80) ++i;
        if (i == n) break;
        unsigned char b = p[i];
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b == 0xE0) { len = 3; lo = 0xA0; }          // no overlong forms
        else if (b >= 0xE1 && b <= 0xEC) len = 3;
        else if (b == 0xED) { len = 3; hi = 0x9F; }          // no surrogates
        else if (b >= 0xEE && b <= 0xEF) len = 3;
        else if (b == 0xF0) { len = 4; lo = 0x90; }
        else if (b >= 0xF1 && b <= 0xF3) len = 4;
        else if (b == 0xF4) { len = 4; hi = 0x8F; }          // nothing past U+10FFFF
        else return false;
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
        }
        multiByte = true;
        i += len;
    }
    return true;
}

}  // namespace

bool LooksLikeUtf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return true;
    bool multiByte = false;
    return IsValidUtf8(bytes, multiByte) && multiByte;
}

// The rule, tested in this order on the whole file:
//   1. UTF-16 little endian (read as Charset::Unicode) when the file begins with the mark FF FE
//      or passes the window's UTF-16 statistic (LooksLikeUtf16Le, the AUTO setting's test);
//   2. UTF-8 (Charset::Utf8) when the text before its first zero byte begins with the mark
//      EF BB BF, or is valid UTF-8 throughout and holds at least one multi-byte sequence;
//   3. otherwise Shift_JIS bytes (Charset::Ansi).
// Plain ASCII is thus Ansi, which reads it the same. Shift_JIS text is rarely valid UTF-8: its
// lead bytes 0x81-0x9F can only continue a UTF-8 sequence, and its two-byte characters fall out
// of step with three-byte UTF-8 ones.
Charset DetectCharset(std::string_view bytes) {
    // The statistic needs zero bytes, so a file without any is spared its pass over the text.
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    if (bytes.starts_with("\xFF\xFE") || (zero != nullptr && LooksLikeUtf16Le(bytes))) return Charset::Unicode;
    std::size_t text = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()) : bytes.size();
    return LooksLikeUtf8(bytes.substr(0, text)) ? Charset::Utf8 : Charset::Ansi;
}

SourceText DecodeSourceBytes(std::string bytes, Charset mode) {
    if (mode == Charset::Detect) mode = DetectCharset(bytes);
    if (mode == Charset::Auto) mode = LooksLikeUtf16Le(bytes) ? Charset::Unicode : Charset::Ansi;
    if (mode == Charset::Unicode) return SourceText::FromBytes(ConvertUtf16Le(bytes));
    if (mode == Charset::Utf8) {
        std::size_t nul = bytes.find('\0');
        return SourceText::FromBytes(ConvertUtf8(std::string_view(bytes).substr(0, nul)));
    }
    return SourceText::FromBytes(std::move(bytes));
}

}  // namespace korvane
