// Kernels that find where a run of bytes ends: ASCII runs read eight bytes at a time, a search
// for one of three bytes sixteen at a time with SSE2, and the first zero UTF-16 code unit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/kernels/Kernel.h"
#include "core/text/kernels/Words.h"

namespace korvane::kernels {

namespace plain {

constexpr bool IsMarkupByte(unsigned char b) { return b == '&' || b == '<' || b == '>' || b == '"'; }

// SkipAscii: the first index from `from` up to `to` whose byte is 0x80 or more, else `to`.
inline std::size_t SkipAscii(const unsigned char* p, std::size_t from, std::size_t to) {
    while (from < to && p[from] < 0x80) ++from;
    return from;
}

// CopyKeptAscii: the whole eight-byte words from p[from] (up to `to`) that hold only ASCII bytes
// other than `drop1` and `drop2`, copied to `w`; returns where they end (from + 8k), `w` moved
// past the copy.
inline std::size_t CopyKeptAscii(char*& w, const unsigned char* p, std::size_t from, std::size_t to, unsigned char drop1,
                                 unsigned char drop2) {
    for (; from + 8 <= to; from += 8, w += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
            const unsigned char b = p[from + k];
            if (b >= 0x80 || b == drop1 || b == drop2) return from;
        }
        for (std::size_t k = 0; k < 8; ++k) w[k] = static_cast<char>(p[from + k]);
    }
    return from;
}

// PrintableAsciiWords: where the whole eight-byte words from p[from] (up to `to`) of printable
// ASCII (0x20 to 0x7E; and no markup byte unless `raw`) end (from + 8k).
inline std::size_t PrintableAsciiWords(const unsigned char* p, std::size_t from, std::size_t to, bool raw) {
    for (; from + 8 <= to; from += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
            const unsigned char b = p[from + k];
            if (b < 0x20 || b > 0x7E || (!raw && IsMarkupByte(b))) return from;
        }
    }
    return from;
}

// HasHighOrMarkup: whether `text` holds a byte of 0x80 or more (where `high`) or a markup byte
// & < > " (where `markup`).
inline bool HasHighOrMarkup(std::string_view text, bool high, bool markup) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((high && b >= 0x80) || (markup && IsMarkupByte(b))) return true;
    }
    return false;
}

// FindZeroUnit: the offset of the first zero code unit (two zero bytes) among those at from,
// from + 2, ... that end by `to`; without one, the offset after the last of them.
inline std::size_t FindZeroUnit(const unsigned char* p, std::size_t from, std::size_t to) {
    while (from + 2 <= to && (p[from] != 0 || p[from + 1] != 0)) from += 2;
    return from;
}

// FindFirstOf3: the first byte from `p` to `end` that is `a`, `b` or `c`, else `end`.
inline const unsigned char* FindFirstOf3(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b,
                                         unsigned char c) {
    while (p < end && *p != a && *p != b && *p != c) ++p;
    return p;
}

}  // namespace plain

namespace fast {

// Eight bytes at a time while all eight are ASCII, else a byte. A run that ends at once (the
// comma between two cells of kana) costs one test of its byte.
inline std::size_t SkipAscii(const unsigned char* p, std::size_t from, std::size_t to) {
    std::size_t i = from;
    while (i < to && p[i] < 0x80) i += i + 8 <= to && (Load8(p + i) & kHighBits) == 0 ? 8 : 1;
    return i;
}

// One test of each word, then the word copied whole.
inline std::size_t CopyKeptAscii(char*& w, const unsigned char* p, std::size_t from, std::size_t to, unsigned char drop1,
                                 unsigned char drop2) {
    std::size_t i = from;
    while (i + 8 <= to && p[i] < 0x80) {
        const std::uint64_t word = Load8(p + i);
        if ((word & kHighBits) != 0 || HasByte(word, drop1) || HasByte(word, drop2)) break;
        std::memcpy(w, p + i, 8);
        w += 8;
        i += 8;
    }
    return i;
}

inline std::size_t PrintableAsciiWords(const unsigned char* p, std::size_t from, std::size_t to, bool raw) {
    std::size_t i = from;
    while (i + 8 <= to && p[i] < 0x80) {
        const std::uint64_t word = Load8(p + i);
        if ((word & kHighBits) != 0 || HasByteBelow(word, 0x20) || HasByte(word, 0x7F)) break;
        if (!raw && (HasByte(word, '&') || HasByte(word, '<') || HasByte(word, '>') || HasByte(word, '"'))) break;
        i += 8;
    }
    return i;
}

// Whether any word of `text` needs work, eight bytes at a time. The last bytes are read in the
// word that ends with them, or padded with blanks (which need no work) in a text shorter than a
// word: never put together in memory, which would cost a wait for the stores each time.
template <Branch B = Branch::Native>
[[gnu::always_inline]] inline bool HasHighOrMarkup(std::string_view text, bool high, bool markup) {
    const std::uint64_t highBits = high ? kHighBits : 0;
    const auto needsWork = [&](std::uint64_t word) {
        return (word & highBits) != 0 ||
               (markup && (HasByte(word, '&') || HasByte(word, '<') || HasByte(word, '>') || HasByte(word, '"')));
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n < 8) return needsWork(FewBytes<B>(p, n));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (needsWork(Load8(p + i))) return true;
    }
    return i != n && needsWork(Load8(p + n - 8));
}

// Four code units at a time up to the four that hold a zero one, then a unit at a time.
inline std::size_t FindZeroUnit(const unsigned char* p, std::size_t from, std::size_t to) {
    std::size_t i = from;
    while (i + 8 <= to && !HasZeroUnit(Load8(p + i))) i += 8;
    while (i + 2 <= to && (p[i] | p[i + 1]) != 0) i += 2;
    return i;
}

// Sixteen bytes at a time with SSE2, then a byte at a time.
template <Branch B = Branch::Native>
inline const unsigned char* FindFirstOf3(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b,
                                         unsigned char c) {
#if defined(__SSE2__)
    if constexpr (kSse2<B>) {
        const __m128i va = _mm_set1_epi8(static_cast<char>(a));
        const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
        const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
        while (end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_or_si128(_mm_cmpeq_epi8(x, vb), _mm_cmpeq_epi8(x, vc)));
            if (const int mask = _mm_movemask_epi8(hit); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
            p += 16;
        }
    }
#endif
    return plain::FindFirstOf3(p, end, a, b, c);
}

}  // namespace fast

[[gnu::always_inline]] inline std::size_t SkipAscii(const unsigned char* p, std::size_t from, std::size_t to) {
    if constexpr (kPlainKernels) return plain::SkipAscii(p, from, to);
    else return fast::SkipAscii(p, from, to);
}
[[gnu::always_inline]] inline std::size_t CopyKeptAscii(char*& w, const unsigned char* p, std::size_t from, std::size_t to, unsigned char drop1,
                                 unsigned char drop2) {
    if constexpr (kPlainKernels) return plain::CopyKeptAscii(w, p, from, to, drop1, drop2);
    else return fast::CopyKeptAscii(w, p, from, to, drop1, drop2);
}
[[gnu::always_inline]] inline std::size_t PrintableAsciiWords(const unsigned char* p, std::size_t from, std::size_t to, bool raw) {
    if constexpr (kPlainKernels) return plain::PrintableAsciiWords(p, from, to, raw);
    else return fast::PrintableAsciiWords(p, from, to, raw);
}
[[gnu::always_inline]] inline bool HasHighOrMarkup(std::string_view text, bool high, bool markup) {
    if constexpr (kPlainKernels) return plain::HasHighOrMarkup(text, high, markup);
    else return fast::HasHighOrMarkup(text, high, markup);
}
[[gnu::always_inline]] inline std::size_t FindZeroUnit(const unsigned char* p, std::size_t from, std::size_t to) {
    if constexpr (kPlainKernels) return plain::FindZeroUnit(p, from, to);
    else return fast::FindZeroUnit(p, from, to);
}
[[gnu::always_inline]] inline const unsigned char* FindFirstOf3(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b,
                                         unsigned char c) {
    if constexpr (kPlainKernels) return plain::FindFirstOf3(p, end, a, b, c);
    else return fast::FindFirstOf3(p, end, a, b, c);
}

}  // namespace korvane::kernels
