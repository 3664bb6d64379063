// The reference the reader's tests hold it to: a file's bytes decoded in one piece, with the
// whole-text conversions, as ReadSourceFile reads a file of those bytes in `mode`.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/base/Charset.h"
#include "core/intake/CharsetDetect.h"
#include "core/intake/SourceDecoder.h"
#include "support/WholeText.h"
#include "core/intake/WholeSource.h"

namespace korvane {

inline SourceText DecodeWhole(std::string bytes, Charset mode) {
    if (mode == Charset::Detect && HasUtf16BeMark(bytes)) SwapUtf16Bytes(bytes.data(), bytes.size());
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
