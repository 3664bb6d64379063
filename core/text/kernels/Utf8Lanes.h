// Kernels that prove sixteen bytes of UTF-8 go into a page as they are: printable ASCII (not
// markup unless `raw`), TAB, FF, and whole characters of two bytes from U+00C0 and of three from
// U+1000, but for U+D000 to U+DFFF (surrogates among them) and U+FDC0 to U+FDFF and U+FFC0 to
// U+FFFF (noncharacters among them), which are left to a byte-at-a-time loop. A continuation byte
// must follow its lead byte, which may lie one or two bytes before the sixteen; a character that
// starts in them and ends past their sixteenth byte is left for the bytes after to prove.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text/kernels/Kernel.h"
#include "core/text/kernels/Words.h"

namespace korvane::kernels {

namespace plain {

// Whether byte `v`, after `before1` and, before that, `before2`, passes (see above).
constexpr bool PlainByte(unsigned char v, unsigned char before1, unsigned char before2, bool raw) {
    const auto among = [](unsigned char x, unsigned char low, unsigned char high) { return x >= low && x <= high; };
    const auto lead2 = [&](unsigned char x) { return among(x, 0xC3, 0xDF); };
    const auto lead3 = [&](unsigned char x) { return among(x, 0xE1, 0xEC) || among(x, 0xEE, 0xEF); };
    const bool markup = v == '&' || v == '<' || v == '>' || v == '"';
    const bool fits = (among(v, 0x20, 0x7E) || v == '\t' || v == '\f') && (raw || !markup);
    const bool continues = among(v, 0x80, 0xBF);
    const bool follows = lead2(before1) || lead3(before1) || lead3(before2);
    const bool noncharacter = before1 == 0xEF && (v == 0xB7 || v == 0xBF);
    if (!(fits || lead2(v) || lead3(v) || continues)) return false;
    return continues == follows && !noncharacter;
}

// PlainLanes: the sixteen bytes at p[0] pass, with p[-1] and p[-2] read as the bytes before.
inline bool PlainLanes(const unsigned char* p, bool raw) {
    for (int k = 0; k < 16; ++k) {
        if (!PlainByte(p[k], p[k - 1], p[k - 2], raw)) return false;
    }
    return true;
}

// PlainLanesAlone: the `count` bytes at p[0] (sixteen at most) pass with blanks before them and,
// past the count, after them: nothing outside them is read, and a character that the count cuts
// short fails (its lead byte is followed by a blank).
inline bool PlainLanesAlone(const unsigned char* p, std::size_t count, bool raw) {
    const auto at = [&](int k) -> unsigned char { return k >= 0 && static_cast<std::size_t>(k) < count ? p[k] : ' '; };
    for (int k = 0; k < 16; ++k) {
        if (!PlainByte(at(k), at(k - 1), at(k - 2), raw)) return false;
    }
    return true;
}

}  // namespace plain

namespace fast {

// Sixteen bytes, one to a lane; a comparison gives 0xFF in each lane where it holds.
using Lanes = unsigned char __attribute__((vector_size(16)));

inline Lanes LoadLanes(const unsigned char* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Lanes Among(Lanes v, unsigned char low, unsigned char high) {
    return reinterpret_cast<Lanes>(static_cast<Lanes>(v - low) <= static_cast<unsigned char>(high - low));
}

inline Lanes Is(Lanes v, unsigned char byte) { return reinterpret_cast<Lanes>(v == byte); }

inline bool AnyLane(Lanes v) {
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The rule over the lanes `v`, with `before1` and `before2` the same lanes one and two bytes earlier.
[[gnu::always_inline]] inline bool PlainLanes(Lanes v, Lanes before1, Lanes before2, bool raw) {
    const auto lead2 = [](Lanes x) { return Among(x, 0xC3, 0xDF); };
    const auto lead3 = [](Lanes x) { return Among(x, 0xE1, 0xEC) | Among(x, 0xEE, 0xEF); };
    Lanes fits = Among(v, 0x20, 0x7E) | Is(v, '\t') | Is(v, '\f');
    if (!raw) fits &= ~(Is(v, '&') | Is(v, '<') | Is(v, '>') | Is(v, '"'));
    const Lanes continues = Among(v, 0x80, 0xBF);
    const Lanes follows = lead2(before1) | lead3(before1) | lead3(before2);
    const Lanes noncharacter = Is(before1, 0xEF) & (Is(v, 0xB7) | Is(v, 0xBF));
    const Lanes bad = ~(fits | lead2(v) | lead3(v) | continues) | (continues ^ follows) | noncharacter;
    return !AnyLane(bad);
}

// Three loads of sixteen lanes, each a byte later than the one before.
[[gnu::always_inline]] inline bool PlainLanes(const unsigned char* p, bool raw) {
    return PlainLanes(LoadLanes(p), LoadLanes(p - 1), LoadLanes(p - 2), raw);
}

// The lanes are made in registers in the little-endian order: a block put together in memory a
// few bytes at a time and read back whole would wait for the stores each time. The portable
// branch puts the block together in memory.
template <Branch B = Branch::Native>
[[gnu::always_inline]] inline bool PlainLanesAlone(const unsigned char* p, std::size_t count, bool raw) {
    if constexpr (!kLittleWords<B>) {
        unsigned char block[2 + 16];
        std::memset(block, ' ', sizeof block);
        if (count != 0) std::memcpy(block + 2, p, count);
        return PlainLanes(block + 2, raw);
    } else {
        std::uint64_t lo, hi;
        if (count >= 8) {
            lo = Load8(p);
            // The last eight bytes, shifted down so that p[8] is lowest, then blanks above p[count - 1].
            hi = count == 8 ? kBlanks : Load8(p + count - 8) >> (8 * (16 - count));
            if (count < 16) hi |= kBlanks << (8 * (count - 8));
        } else {
            lo = FewBytes<B>(p, count);
            hi = kBlanks;
        }
        // The same sixteen bytes one and two lanes later, blanks coming in at the start.
        using Words = std::uint64_t __attribute__((vector_size(16)));
        const Words v = {lo, hi};
        const Words before1 = {lo << 8 | 0x20, hi << 8 | lo >> 56};
        const Words before2 = {lo << 16 | 0x2020, hi << 16 | lo >> 48};
        return PlainLanes(reinterpret_cast<Lanes>(v), reinterpret_cast<Lanes>(before1), reinterpret_cast<Lanes>(before2), raw);
    }
}

}  // namespace fast

[[gnu::always_inline]] inline bool PlainLanes(const unsigned char* p, bool raw) {
    if constexpr (kPlainKernels) return plain::PlainLanes(p, raw);
    else return fast::PlainLanes(p, raw);
}
[[gnu::always_inline]] inline bool PlainLanesAlone(const unsigned char* p, std::size_t count, bool raw) {
    if constexpr (kPlainKernels) return plain::PlainLanesAlone(p, count, raw);
    else return fast::PlainLanesAlone(p, count, raw);
}

}  // namespace korvane::kernels
