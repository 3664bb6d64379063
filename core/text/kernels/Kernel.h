// What every fast loop of the program shares: the build's choice between the fast loops and
// their plain references, and the branch a fast loop takes on this machine.
#pragma once

#include <bit>

// Set by the build (-DKORVANE_PLAIN_KERNELS=ON): every user of a kernel calls its plain loop.
#ifndef KORVANE_PLAIN_KERNELS
#define KORVANE_PLAIN_KERNELS 0
#endif

namespace korvane::kernels {

// Each kernel is a fast loop (kernels::fast) beside a plain loop of the same contract
// (kernels::plain); its users call kernels::Name, which is the fast one unless the build chose
// the plain loops everywhere (inlined always, so that the choice costs nothing).
inline constexpr bool kPlainKernels = KORVANE_PLAIN_KERNELS != 0;

// The branch a fast loop takes: the one for this machine (SSE2, a word read or stored in the
// little-endian order), or the portable one that a big-endian machine, or one without SSE2,
// takes. The tests run both on every machine.
enum class Branch { Native, Portable };

// Whether a branch may read and store words in the little-endian order.
template <Branch B>
inline constexpr bool kLittleWords = B == Branch::Native && std::endian::native == std::endian::little;

// Whether a branch may use SSE2.
#if defined(__SSE2__)
template <Branch B>
inline constexpr bool kSse2 = B == Branch::Native;
#else
template <Branch B>
inline constexpr bool kSse2 = false;
#endif

}  // namespace korvane::kernels
