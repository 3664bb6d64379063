#include "core/text/Cp932.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/text/Blanks.h"
#include "core/text/Cp932Tables.h"

namespace korvane {
namespace {

using cp932::kDouble;
using cp932::kEncode;
using cp932::kSingle;

// The character of a code the encoder writes (high byte 0 for a single byte), 0 for none.
char16_t DecodeCode(uint16_t code) { return code > 0xFF ? kDouble[code] : kSingle[code]; }

void PutCode(std::string& out, uint16_t code) {
    if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

std::string Encode(std::u16string_view text, bool unescape) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (unescape && c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out.push_back(static_cast<char>(c - kEscapeBase));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;  // a character outside the BMP: code page 932 has none of them
            out.push_back('?');
            continue;
        }
        uint16_t code = kEncode[c];
        if (code == 0xFFFF) out.push_back('?');
        else PutCode(out, code);
    }
    return out;
}

}  // namespace

std::u16string DecodeForEditor(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(static_cast<char16_t>(b));
            continue;
        }
        if (IsLeadByte(b) && i + 1 < n) {
            uint16_t code = static_cast<uint16_t>(b << 8 | p[i + 1]);
            char16_t cp = kDouble[code];
            // Only a code that the encoder writes back the same way is decoded; a duplicate
            // (0xED40 and 0xFA5C are one kanji) would otherwise change the user's bytes.
            if (cp != 0 && kEncode[cp] == code) {
                out.push_back(cp);
                ++i;
                continue;
            }
        } else if (!IsLeadByte(b)) {
            char16_t cp = kSingle[b];
            if (cp != 0 && kEncode[cp] == b) {
                out.push_back(cp);
                continue;
            }
        }
        out.push_back(static_cast<char16_t>(kEscapeBase + b));
    }
    return out;
}

std::string EncodeFromEditor(std::u16string_view text) { return Encode(text, true); }

std::string EncodeUtf16Lossy(std::u16string_view text) { return Encode(text, false); }

std::string EncodeUtf8Lossy(std::string_view utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        Utf8Char c = NextUtf8(p, i, n);
        if (c.length == 0) {
            units.push_back(u'?');  // one "?" for the byte that starts no valid sequence
            ++i;
            continue;
        }
        if (c.cp >= 0x10000 || (c.cp >= kEscapeBase + 0x80 && c.cp <= kEscapeBase + 0xFF)) units.push_back(u'?');
        else units.push_back(static_cast<char16_t>(c.cp));
        i += static_cast<std::size_t>(c.length);
    }
    return Encode(units, false);
}

std::string EncodeUtf8WithReferences(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // Written through a pointer into room made a megabyte at a time (a character takes at most
    // kMaxOut bytes, "&#x10FFFF;"). The whole input's size is reserved at once, as code page
    // text is rarely longer than its UTF-8, but only the part written is ever touched.
    constexpr std::size_t kMaxOut = 10;
    constexpr std::size_t kStep = std::size_t{1} << 20;
    std::string out;
    out.reserve(n + kMaxOut);
    out.resize(std::min(n, kStep) + kMaxOut);
    char* w = out.data();
    char* limit = out.data() + out.size() - kMaxOut;
    std::size_t i = 0;
    while (i < n) {
        if (w > limit) {
            // References can make the text longer than its UTF-8 (an emoji's four bytes become
            // ten): room for three times what is left, or as much again as there is, a megabyte
            // at most, so that growing costs in proportion to what is written, for a short cell
            // as for a long text.
            std::size_t used = static_cast<std::size_t>(w - out.data());
            out.resize(out.size() + std::min(kStep, std::max(out.size(), 3 * (n - i) + kMaxOut)));
            w = out.data() + used;
            limit = out.data() + out.size() - kMaxOut;
        }
        unsigned char b = p[i];
        if (b < 0x80) {
            // ASCII, most of a spreadsheet's bytes, is copied a run at a time.
            std::size_t run = i + 1;
            const std::size_t room = static_cast<std::size_t>(limit - w) + 1;
            const std::size_t stop = std::min(n, i + room);
            while (run < stop && p[run] < 0x80) ++run;
            std::memcpy(w, p + i, run - i);
            w += run - i;
            i = run;
            continue;
        }
        Utf8Char c = NextUtf8(p, i, n);
        if (c.length == 0) {
            *w++ = '?';  // one "?" for the byte that starts no valid sequence
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(c.length);
        // The table has no code outside the BMP, nor for the escape range, which is ordinary
        // text here and lacking from the code page like any other. A character is written as
        // code page bytes only when those bytes read back as the same character: the encoder
        // also writes look-alikes (U+00A5 as "\\", U+2014 as the code of U+2015), which would
        // change the text.
        uint16_t code = c.cp < 0x10000 ? kEncode[c.cp] : uint16_t{0xFFFF};
        if (code != 0xFFFF && DecodeCode(code) != c.cp) code = 0xFFFF;
        if (code == 0xFFFF) {
            static const char kHex[] = "0123456789ABCDEF";
            char digits[8];
            int count = 0;
            for (char32_t v = c.cp; v != 0; v >>= 4) digits[count++] = kHex[v & 0xF];
            *w++ = '&';
            *w++ = '#';
            *w++ = 'x';
            while (count > 0) *w++ = digits[--count];
            *w++ = ';';
        } else {
            if (code > 0xFF) *w++ = static_cast<char>(code >> 8);
            *w++ = static_cast<char>(code & 0xFF);
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::string Sjis(std::string_view utf8) { return EncodeUtf8Lossy(utf8); }

std::string Cp932ToUtf8(std::string_view bytes, bool dropTabs) {
    auto dropped = [dropTabs](unsigned char b) { return b == '\r' || (dropTabs && b == '\t'); };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (dropped(b)) continue;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        char16_t cp = 0;
        if (IsLeadByte(b)) {
            // A byte that cannot be a trail byte (line ends, separators, quotes) is never taken
            // into the character before it; a CR between the two is dropped, as the splitter
            // drops it.
            std::size_t t = i + 1;
            while (t < n && dropped(p[t])) ++t;
            if (t < n && p[t] >= 0x40 && p[t] != 0x7F && p[t] <= 0xFC) {
                cp = kDouble[b << 8 | p[t]];
                if (cp != 0 || p[t] >= 0x80) i = t;  // an ASCII trail of no character is itself
            }
        } else {
            cp = kSingle[b];
        }
        AppendUtf8(out, cp != 0 ? cp : char32_t{0xFFFD});
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes, bool dropMark) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    auto unit = [&](std::size_t i) { return static_cast<char16_t>(p[i] | (i + 1 < n ? p[i + 1] << 8 : 0)); };
    std::string out;
    out.reserve(n + n / 2);
    for (std::size_t i = 0; i < n; i += 2) {
        const char16_t c = unit(i);
        if (c == 0) break;
        if (dropMark && i == 0 && c == 0xFEFF) continue;  // the mark
        if (c >= 0xD800 && c <= 0xDBFF && i + 2 < n) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // An unpaired surrogate is "?", as in the code page text.
        AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? char32_t{'?'} : char32_t{c});
    }
    return out;
}

std::string CleanUtf8(std::string_view bytes, bool dropMark) {
    if (dropMark && StartsWithUtf8Mark(bytes)) bytes.remove_prefix(kUtf8Mark.size());
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        Utf8Char c = NextUtf8(p, i, n);
        if (c.length == 0) {
            out.push_back('?');
            ++i;
        } else {
            out.append(bytes.substr(i, static_cast<std::size_t>(c.length)));
            i += static_cast<std::size_t>(c.length);
        }
    }
    return out;
}

std::string SjisToUtf8(std::string_view bytes) {
    std::u16string units = DecodeForEditor(bytes);
    std::string out;
    out.reserve(units.size() * 3);
    for (char16_t c : units) {
        char32_t cp = c;
        if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace korvane
