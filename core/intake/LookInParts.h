// The charset decision's first look at a large file, read in parts on a few threads at once.
#pragma once

#include <cstddef>

#include "core/base/Charset.h"
#include "core/base/Outcome.h"
#include "core/intake/SourceReader.h"

namespace korvane {

// What the look in parts came to.
enum class PartsLook {
    NotTaken,    // no look was taken (a mark, a small or unsuitable input, no thread to be had)
    Decided,     // the charset is decided: no zero byte, no mark
    SecondLook,  // a zero byte was met: the decision is made again from the start, in order
};

// The first look of CharsetDecision(mode, bytes.Size(), true) (the UTF-16 statistic put off) at
// the whole of a file, made of parts of `partBytes` (a whole number of the witness's blocks)
// read and surveyed on up to `threads` threads (the caller's among them; 0: as many as the
// processors and the address-space limit allow), each block's digest taken for the witness as
// a pass in order takes it. The pass begins and ends here. `charset` is the decision when
// Decided. Fails as a pass does: Message::CannotRead, or Message::ChangedWhileRead where the
// file reads short or changed.
Outcome LookInParts(ByteSource& bytes, Charset mode, std::size_t partBytes, int threads, PartsLook& look,
                    Charset& charset);

}  // namespace korvane
