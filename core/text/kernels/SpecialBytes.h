// The kernel that finds the bytes a splitter acts on (those of a nonzero kind in its table), one
// after another.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/kernels/Kernel.h"

namespace korvane::kernels {

namespace plain {

// SpecialBytes: over the `size` bytes at `text`, Next gives the index of each byte whose entry in
// `kind` is nonzero in turn, then `size` for good.
class SpecialBytes {
public:
    SpecialBytes(const unsigned char* text, std::size_t size, const unsigned char* kind)
        : m_text(text), m_size(size), m_kind(kind) {}

    std::size_t Next() {
        while (m_at < m_size && m_kind[m_text[m_at]] == 0) ++m_at;
        return m_at < m_size ? m_at++ : m_size;
    }

private:
    const unsigned char* m_text;
    std::size_t m_size;
    const unsigned char* m_kind;
    std::size_t m_at = 0;
};

}  // namespace plain

namespace fast {

// A bit mask per block of 64 bytes, read lowest bit first. With SSE2 a block takes four 16-byte
// compares per special byte (when there are four at most); the portable branch, and the last
// partial block, read the kind table byte by byte.
template <Branch B = Branch::Native>
class SpecialBytes {
public:
    SpecialBytes(const unsigned char* text, std::size_t size, const unsigned char* kind)
        : m_text(text), m_size(size), m_kind(kind) {
#if defined(__SSE2__)
        if constexpr (kSse2<B>) {
            int count = 0;
            unsigned char specials[kMaxVectorBytes] = {};
            for (int b = 0; b < 256; ++b) {
                if (kind[b] == 0) continue;
                if (count == kMaxVectorBytes) {
                    count = -1;
                    break;
                }
                specials[count++] = static_cast<unsigned char>(b);
            }
            m_vector = count > 0;
            // Unused slots repeat the first special byte, which changes no mask.
            for (int i = 0; m_vector && i < kMaxVectorBytes; ++i)
                m_special[i] = _mm_set1_epi8(static_cast<char>(specials[i < count ? i : 0]));
        }
#endif
        m_mask = size != 0 ? Mask(0) : 0;
    }

    std::size_t Next() {
        while (m_mask == 0) {
            if (m_base + 64 >= m_size) return m_size;
            m_base += 64;
            m_mask = Mask(m_base);
        }
        std::size_t at = m_base + static_cast<std::size_t>(std::countr_zero(m_mask));
        m_mask &= m_mask - 1;
        return at;
    }

private:
    static constexpr int kMaxVectorBytes = 4;

    std::uint64_t Mask(std::size_t base) const {
        const unsigned char* p = m_text + base;
#if defined(__SSE2__)
        if (kSse2<B> && m_vector && base + 64 <= m_size) {
            std::uint64_t mask = 0;
            for (int j = 0; j < 4; ++j) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
                const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, m_special[0]), _mm_cmpeq_epi8(x, m_special[1])),
                                                 _mm_or_si128(_mm_cmpeq_epi8(x, m_special[2]), _mm_cmpeq_epi8(x, m_special[3])));
                mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hit))) << (16 * j);
            }
            return mask;
        }
#endif
        const std::size_t n = m_size - base < 64 ? m_size - base : 64;
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < n; ++i) mask |= static_cast<std::uint64_t>(m_kind[p[i]] != 0) << i;
        return mask;
    }

    const unsigned char* m_text;
    std::size_t m_size;
    const unsigned char* m_kind;
    std::size_t m_base = 0;
    std::uint64_t m_mask = 0;
#if defined(__SSE2__)
    bool m_vector = false;
    __m128i m_special[kMaxVectorBytes];
#endif
};

}  // namespace fast

using SpecialBytes = std::conditional_t<kPlainKernels, plain::SpecialBytes, fast::SpecialBytes<>>;

}  // namespace korvane::kernels
