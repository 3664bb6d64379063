#include "core/text/Cp932.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/text/Blanks.h"

namespace korvane {
namespace {

// Trail bytes of double-byte characters in code page 932.
constexpr bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Lookup tables filled once from glibc's iconv ("CP932"). iconv is slow per call, and the code
// editor converts documents of hundreds of megabytes, so every code is asked once.
struct Tables {
    // Double-byte code (lead << 8 | trail) -> code point, 0 when iconv knows no character.
    std::array<char16_t, 65536> decode{};
    // Single byte -> code point, 0 when the byte is no character of its own.
    std::array<char16_t, 256> single{};
    // Code point -> bytes the encoder writes (high byte 0 for a single byte), 0xFFFF if none.
    std::array<uint16_t, 65536> encode{};
};

std::size_t RunIconv(iconv_t cd, const char* in, std::size_t inLen, char* out, std::size_t outLen) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    std::size_t outLeft = outLen;
    if (iconv(cd, &inPtr, &inLen, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLen != 0) return 0;
    return outLen - outLeft;
}

std::unique_ptr<Tables> BuildTables() {
    auto t = std::make_unique<Tables>();
    t->encode.fill(0xFFFF);
    iconv_t toU = iconv_open("UTF-16LE", "CP932");
    iconv_t fromU = iconv_open("CP932", "UTF-16LE");
    if (toU == reinterpret_cast<iconv_t>(-1) || fromU == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter every non-ASCII byte travels as an escape; nothing is lost.
        for (int b = 0; b < 0x80; ++b) {
            t->single[b] = static_cast<char16_t>(b);
            t->encode[b] = static_cast<uint16_t>(b);
        }
        return t;
    }
    char out[8];
    for (int b = 0; b < 256; ++b) {
        if (IsLeadByte(static_cast<unsigned char>(b))) continue;
        char in = static_cast<char>(b);
        if (RunIconv(toU, &in, 1, out, sizeof out) == 2) {
            t->single[b] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
        }
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            if (RunIconv(toU, in, 2, out, sizeof out) == 2) {
                t->decode[lead << 8 | trail] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
            }
        }
    }
    // The encoder's choice for every BMP code point except surrogates and the escape range.
    for (int cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) continue;
        char in[2] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)};
        std::size_t n = RunIconv(fromU, in, 2, out, sizeof out);
        if (n == 1) t->encode[cp] = static_cast<unsigned char>(out[0]);
        else if (n == 2) t->encode[cp] = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
    }
    iconv_close(toU);
    iconv_close(fromU);
    return t;
}

const Tables& GetTables() {
    static std::once_flag once;
    static std::unique_ptr<Tables> tables;
    std::call_once(once, [] { tables = BuildTables(); });
    return *tables;
}

void PutCode(std::string& out, uint16_t code) {
    if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

std::string Encode(std::u16string_view text, bool unescape) {
    const Tables& t = GetTables();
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
        uint16_t code = t.encode[c];
        if (code == 0xFFFF) out.push_back('?');
        else PutCode(out, code);
    }
    return out;
}

}  // namespace

std::u16string DecodeForEditor(std::string_view bytes) {
    const Tables& t = GetTables();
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
            char16_t cp = t.decode[code];
            // Only a code that the encoder writes back the same way is decoded; a duplicate
            // (0xED40 and 0xFA5C are one kanji) would otherwise change the user's bytes.
            if (cp != 0 && t.encode[cp] == code) {
                out.push_back(cp);
                ++i;
                continue;
            }
        } else if (!IsLeadByte(b)) {
            char16_t cp = t.single[b];
            if (cp != 0 && t.encode[cp] == b) {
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

namespace {

// The code point of the valid UTF-8 sequence at p[i] (of at most n - i bytes) and its length,
// or length 0 when p[i] starts no valid sequence (overlong forms and surrogates included).
struct Utf8Char {
    char32_t cp;
    int length;
};

Utf8Char NextUtf8(const unsigned char* p, std::size_t i, std::size_t n) {
    unsigned char b = p[i];
    if (b < 0x80) return {b, 1};
    int len = 0;
    char32_t cp = 0, min = 0;
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; min = 0x10000; }
    if (len == 0 || i + static_cast<std::size_t>(len) > n) return {0, 0};
    for (int k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return {0, 0};
        cp = cp << 6 | (p[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, len};
}

}  // namespace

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
    const Tables& t = GetTables();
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
            std::size_t used = static_cast<std::size_t>(w - out.data());
            out.resize(out.size() + kStep);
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
        // text here and lacking from the code page like any other.
        uint16_t code = c.cp < 0x10000 ? t.encode[c.cp] : uint16_t{0xFFFF};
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

std::string SjisToUtf8(std::string_view bytes) {
    std::u16string units = DecodeForEditor(bytes);
    std::string out;
    out.reserve(units.size() * 3);
    for (char16_t c : units) {
        char32_t cp = c;
        if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace korvane
