// Kernels that write bytes as text of markup: the four bytes markup gives a meaning to (& < > ")
// as the references that write them as text, every other byte as itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text/kernels/Kernel.h"
#include "core/text/kernels/Words.h"

namespace korvane::kernels {

// How a byte is written as text: its bytes in the low six bytes of the word (first byte
// lowest) and their count in the top byte. Eight bytes may be stored at once, of which only the
// count is kept.
inline constexpr std::array<std::uint64_t, 256> kTextForms = [] {
    std::array<std::uint64_t, 256> forms{};
    auto form = [](const char* bytes) {
        std::uint64_t word = 0;
        std::uint64_t count = 0;
        for (; bytes[count] != '\0'; ++count) word |= std::uint64_t{static_cast<unsigned char>(bytes[count])} << (8 * count);
        return word | count << 56;
    };
    for (unsigned b = 0; b < 256; ++b) forms[b] = b | std::uint64_t{1} << 56;
    forms['&'] = form("&amp;");
    forms['<'] = form("&lt;");
    forms['>'] = form("&gt;");
    forms['"'] = form("&quot;");
    return forms;
}();

// The most bytes one byte becomes ("&quot;").
inline constexpr std::size_t kMaxTextForm = 6;

namespace plain {

// PutByteAsText: byte `b` as text at `w`, which has room for eight bytes; returns the end of
// what was written.
inline char* PutByteAsText(char* w, unsigned char b) {
    const char* form = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : b == '"' ? "&quot;" : nullptr;
    if (form == nullptr) {
        *w = static_cast<char>(b);
        return w + 1;
    }
    const std::size_t length = std::strlen(form);
    std::memcpy(w, form, length);
    return w + length;
}

// PutAsText: the `n` bytes at `p` as text at `w`, which has room for kMaxTextForm bytes for each
// of them and eight more; returns the end of what was written.
inline char* PutAsText(char* w, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) w = PutByteAsText(w, p[i]);
    return w;
}

// PutAsciiAsText: the bytes from p[i] up to the first of 0x80 or more, or `stop`, as text at `w`
// (room as for PutAsText); returns where it stopped, `w` moved past what was written. The bytes
// p[0] to p[stop - 1] may all be read.
inline std::size_t PutAsciiAsText(char*& w, const unsigned char* p, std::size_t i, std::size_t stop) {
    while (i < stop && p[i] < 0x80) w = PutByteAsText(w, p[i++]);
    return i;
}

}  // namespace plain

namespace fast {

// The byte's form stored as one word, without a branch.
template <Branch B = Branch::Native>
[[gnu::always_inline]] inline char* PutByteAsText(char* w, unsigned char b) {
    const std::uint64_t form = kTextForms[b];
    const std::size_t count = form >> 56;
    if constexpr (kLittleWords<B>) {
        std::memcpy(w, &form, 8);  // the first byte lowest
    } else {
        for (std::size_t k = 0; k < count; ++k) w[k] = static_cast<char>(form >> (8 * k));
    }
    return w + count;
}

// Eight bytes a turn: a few per cent quicker on text dense with markup than one loop.
template <Branch B = Branch::Native>
inline char* PutAsText(char* w, const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) w = PutByteAsText<B>(w, p[i + k]);
    }
    for (; i < n; ++i) w = PutByteAsText<B>(w, p[i]);
    return w;
}

// Eight bytes at a time while all eight are ASCII: one test of the word, then each byte from
// it, without a test of its own. The last bytes before the stop, fewer than eight, are tested
// as ASCII in the eight bytes that end with them, where the text has that many.
template <Branch B = Branch::Native>
inline std::size_t PutAsciiAsText(char*& w, const unsigned char* p, std::size_t i, std::size_t stop) {
    while (i + 8 <= stop) {
        const std::uint64_t word = Load8(p + i);
        if ((word & kHighBits) != 0) break;
        for (std::size_t k = 0; k < 8; ++k) w = PutByteAsText<B>(w, p[i + k]);
        i += 8;
    }
    if (i < stop && stop - i < 8 && stop >= 8) {
        const std::uint64_t word = Load8(p + stop - 8);
        if ((word & kHighBits) == 0) {
            while (i < stop) w = PutByteAsText<B>(w, p[i++]);
            return i;
        }
    }
    while (i < stop && p[i] < 0x80) w = PutByteAsText<B>(w, p[i++]);
    return i;
}

}  // namespace fast

[[gnu::always_inline]] inline char* PutByteAsText(char* w, unsigned char b) {
    if constexpr (kPlainKernels) return plain::PutByteAsText(w, b);
    else return fast::PutByteAsText(w, b);
}
[[gnu::always_inline]] inline char* PutAsText(char* w, const unsigned char* p, std::size_t n) {
    if constexpr (kPlainKernels) return plain::PutAsText(w, p, n);
    else return fast::PutAsText(w, p, n);
}
[[gnu::always_inline]] inline std::size_t PutAsciiAsText(char*& w, const unsigned char* p, std::size_t i, std::size_t stop) {
    if constexpr (kPlainKernels) return plain::PutAsciiAsText(w, p, i, stop);
    else return fast::PutAsciiAsText(w, p, i, stop);
}

}  // namespace korvane::kernels
