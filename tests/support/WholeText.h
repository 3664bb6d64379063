// The reference the decoder's tests hold it to: bytes of UTF-16LE or UTF-8 converted all at
// once, with none of the decoder's cuts, each with its byte-order mark dropped and a final line
// feed ensured.
#pragma once

#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/intake/SourceDecoder.h"
#include "core/text/Cp932.h"

namespace korvane {

// UTF-16LE bytes up to the first zero code unit (an odd last byte is read with a zero after it)
// -> code page 932, every character the code page lacks "?".
inline std::string ConvertUtf16Le(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const auto unit = static_cast<char16_t>(low | high << 8);
        if (unit == 0) break;
        units.push_back(unit);
    }
    std::u16string_view text(units);
    if (text.starts_with(u'\xFEFF')) text.remove_prefix(1);
    std::string out = EncodeUtf16Lossy(text);
    EnsureFinalLineFeed(out);
    return out;
}

// UTF-8 bytes -> code page 932, every character the code page lacks a numeric character
// reference, each byte of no valid sequence "?".
inline std::string ConvertUtf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::string out = EncodeUtf8WithReferences(bytes);
    EnsureFinalLineFeed(out);
    return out;
}

// The UTF-8 copy of a whole text in `charset`: Unicode (see Utf16LeToUtf8), Utf8 (see CleanUtf8)
// or Ansi (code page text, see Cp932ToUtf8; `dropTabs` is the CSV rule).
inline std::string Utf8CopyOf(std::string_view bytes, Charset charset, bool dropTabs = false) {
    std::string text;
    switch (charset) {
        case Charset::Unicode: text = Utf16LeToUtf8(bytes); break;
        case Charset::Utf8: text = CleanUtf8(bytes); break;
        default: text = Cp932ToUtf8(bytes, dropTabs); break;
    }
    EnsureFinalLineFeed(text);
    return text;
}

}  // namespace korvane
