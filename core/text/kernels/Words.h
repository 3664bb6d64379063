// Eight bytes as one word: the tests that the word loops make of it, and the kernels that read a
// few bytes into a word or store a few from one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text/kernels/Kernel.h"

namespace korvane {

// Eight bytes read as one word, for the loops that pass over plain ASCII eight bytes at a time.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
// Whether any byte of `word` is `byte`; and whether any is below `bound` (at most 0x80). Either
// answer is exact, whatever the order of the bytes in the word.
constexpr bool HasByte(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (kEveryByte * byte);
    return ((x - kEveryByte) & ~x & kHighBits) != 0;
}
constexpr bool HasByteBelow(std::uint64_t word, unsigned char bound) {
    return ((word - kEveryByte * bound) & ~word & kHighBits) != 0;
}
// Whether any of the four 16-bit units of `word` (UTF-16 code units) is zero: exactly when
// (w - 0x0001...) & ~w has the top bit of one of its units.
constexpr bool HasZeroUnit(std::uint64_t word) {
    return ((word - 0x0001000100010001ULL) & ~word & 0x8000800080008000ULL) != 0;
}

// The eight (four) bytes at p[0] as one word, in the machine's order.
inline std::uint64_t Load8(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
inline std::uint32_t Load4(const unsigned char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Blanks in every byte of a word: what the few bytes of FewBytes are padded with.
constexpr std::uint64_t kBlanks = kEveryByte * ' ';

namespace kernels {
namespace fast {

// FewBytes: the `count` bytes at p[0] (fewer than eight) in the low bytes of a word, the first
// lowest, and blanks above them. Nothing past them is read, and the word is not put together in
// memory (a word stored a few bytes at a time and read back whole waits for the stores each
// time): in the little-endian order it takes at most three loads, two of them overlapping.
template <Branch B = Branch::Native>
[[gnu::always_inline]] inline std::uint64_t FewBytes(const unsigned char* p, std::size_t count) {
    if (count == 0) return kBlanks;
    std::uint64_t w = 0;
    if constexpr (!kLittleWords<B>) {
        for (std::size_t k = 0; k < count; ++k) w |= std::uint64_t{p[k]} << (8 * k);
    } else if (count >= 4) {
        w = Load4(p) | std::uint64_t{Load4(p + count - 4)} << (8 * (count - 4));
    } else {
        w = std::uint64_t{p[0]} | std::uint64_t{p[count / 2]} << (8 * (count / 2)) |
            std::uint64_t{p[count - 1]} << (8 * (count - 1));
    }
    return w | (kBlanks << (8 * count));
}

// PutThreeBytes: the low three bytes of `form` at w[0], the lowest first; a fourth byte may be
// written after them (for the next to overwrite).
template <Branch B = Branch::Native>
[[gnu::always_inline]] inline void PutThreeBytes(char* w, std::uint32_t form) {
    if constexpr (kLittleWords<B>) {
        std::memcpy(w, &form, 4);
    } else {
        w[0] = static_cast<char>(form & 0xFF);
        w[1] = static_cast<char>(form >> 8 & 0xFF);
        w[2] = static_cast<char>(form >> 16 & 0xFF);
    }
}

}  // namespace fast

namespace plain {

[[gnu::always_inline]] inline std::uint64_t FewBytes(const unsigned char* p, std::size_t count) {
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < 8; ++k) w |= std::uint64_t{k < count ? p[k] : static_cast<unsigned char>(' ')} << (8 * k);
    return w;
}

[[gnu::always_inline]] inline void PutThreeBytes(char* w, std::uint32_t form) {
    for (int k = 0; k < 3; ++k) w[k] = static_cast<char>(form >> (8 * k));
}

}  // namespace plain

[[gnu::always_inline]] inline std::uint64_t FewBytes(const unsigned char* p, std::size_t count) {
    if constexpr (kPlainKernels) return plain::FewBytes(p, count);
    else return fast::FewBytes(p, count);
}
[[gnu::always_inline]] inline void PutThreeBytes(char* w, std::uint32_t form) {
    if constexpr (kPlainKernels) plain::PutThreeBytes(w, form);
    else fast::PutThreeBytes(w, form);
}

}  // namespace kernels
}  // namespace korvane
