// Text written into markup: the four bytes markup gives a meaning to (& < > ") as the references
// that write them as text, every other byte as itself (the loops are kernels, in
// core/text/kernels/TextForms.h).
#pragma once

#include <cstddef>

#include "core/text/kernels/TextForms.h"

namespace korvane {

using kernels::kMaxTextForm;

// Writes byte `b` as text at `w`, which has room for eight bytes; returns the end of what it wrote.
inline char* PutAsText(char* w, unsigned char b) { return kernels::PutByteAsText(w, b); }

// Writes the `n` bytes at `p` as text at `w`, which has room for kMaxTextForm bytes for each of
// them and eight more; returns the end of what it wrote.
inline char* PutAsText(char* w, const unsigned char* p, std::size_t n) { return kernels::PutAsText(w, p, n); }

}  // namespace korvane
