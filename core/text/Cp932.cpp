#include "core/text/Cp932.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text/Blanks.h"
#include "core/text/Cp932Tables.h"
#include "core/text/MarkupText.h"
#include "core/text/kernels/ByteRuns.h"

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

bool IsMark(char16_t c) { return c == kNecRowMark || c == kNecSelectedMark || c == kIbmMark; }

// The mark of the block that the double-byte `code` belongs to, 0 outside the three blocks.
char16_t MarkOfCode(uint16_t code) {
    const unsigned lead = code >> 8;
    if (lead == 0x87) return kNecRowMark;
    if (lead == 0xED || lead == 0xEE) return kNecSelectedMark;
    if (lead >= 0xFA && lead <= 0xFC) return kIbmMark;
    return 0;
}

// The codes that the encoder does not write for their character, found by character and mark;
// a few hundred, read from the tables once.
class SecondCodes {
public:
    SecondCodes() {
        for (unsigned code = 0x8100; code <= 0xFCFF; ++code) {
            const char16_t cp = kDouble[code];
            if (cp == 0 || kEncode[cp] == code) continue;
            if (const char16_t mark = MarkOfCode(static_cast<uint16_t>(code)))
                m_entries.push_back({Key(cp, mark), static_cast<uint16_t>(code)});
        }
        std::sort(m_entries.begin(), m_entries.end());
        // Two codes of one character in one block could not be told apart by the mark: should
        // the tables have such a pair, neither is in here, and both keep travelling as escapes.
        std::vector<Entry> kept;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const bool twin = (i > 0 && m_entries[i - 1].key == m_entries[i].key) ||
                              (i + 1 < m_entries.size() && m_entries[i + 1].key == m_entries[i].key);
            if (!twin) kept.push_back(m_entries[i]);
        }
        m_entries = std::move(kept);
    }

    // The code of `cp` in the block of `mark`, 0 when it has none there.
    uint16_t Find(char16_t cp, char16_t mark) const {
        const uint32_t key = Key(cp, mark);
        auto at = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{key, 0});
        return at != m_entries.end() && at->key == key ? at->code : 0;
    }

private:
    struct Entry {
        uint32_t key;
        uint16_t code;
        bool operator<(const Entry& other) const { return key < other.key || (key == other.key && code < other.code); }
    };
    static uint32_t Key(char16_t cp, char16_t mark) { return uint32_t{cp} << 16 | mark; }
    std::vector<Entry> m_entries;
};

const SecondCodes& Seconds() {
    static const SecondCodes seconds;
    return seconds;
}

void EncodeInto(std::u16string_view text, bool unescape, std::string& out) {
    out.clear();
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
        // A mark that follows no character of its block drew nothing in the editor.
        if (unescape && IsMark(c)) continue;
        uint16_t code = kEncode[c];
        if (i + 1 < text.size() && IsMark(text[i + 1])) {
            if (const uint16_t second = Seconds().Find(c, text[i + 1])) {
                code = second;
                ++i;
            }
        }
        if (code == 0xFFFF) out.push_back('?');
        else PutCode(out, code);
    }
}

std::string Encode(std::u16string_view text, bool unescape) {
    std::string out;
    EncodeInto(text, unescape, out);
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
            const unsigned char trail = p[i + 1];
            const uint16_t code = static_cast<uint16_t>(b << 8 | trail);
            const char16_t cp = kDouble[code];
            if (cp != 0 && kEncode[cp] == code) {
                out.push_back(cp);
                ++i;
                continue;
            }
            // A second code of a character (0xED40 and 0xFA5C are one kanji) carries the mark
            // of its block, so that the encoder writes the user's bytes again.
            const char16_t mark = cp != 0 ? MarkOfCode(code) : 0;
            if (mark != 0 && Seconds().Find(cp, mark) == code) {
                out.push_back(cp);
                out.push_back(mark);
                ++i;
                continue;
            }
            // No character the editor can carry: a trail byte from 0x80 up goes with its lead
            // byte, as the page's reader takes the two, so that the bytes after are read in step.
            if (trail >= 0x80 && trail <= 0xFC) {
                out.push_back(static_cast<char16_t>(kEscapeBase + b));
                out.push_back(static_cast<char16_t>(kEscapeBase + trail));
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

void EncodeUtf16LossyInto(std::u16string_view text, std::string& out) { EncodeInto(text, false, out); }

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

namespace {

// The code page bytes each character of the BMP is written as without loss: 1 or 2, or 0 where
// it is written as a reference (see EncodeUtf8WithReferences). Made once from the tables.
const std::array<unsigned char, 0x10000>& BytesWithoutLoss() {
    static const std::array<unsigned char, 0x10000> bytes = [] {
        std::array<unsigned char, 0x10000> b{};
        for (char32_t cp = 1; cp < 0x10000; ++cp) {
            const uint16_t code = kEncode[cp];
            if (code != 0xFFFF && DecodeCode(code) == cp) b[cp] = code > 0xFF ? 2 : 1;
        }
        return b;
    }();
    return bytes;
}

// The end of the run of ASCII bytes that p[i] begins.
std::size_t AsciiRunEnd(const unsigned char* p, std::size_t i, std::size_t n) { return kernels::SkipAscii(p, i + 1, n); }

// Reads the character at p[i] as NextUtf8 does, three-byte kana and kanji the short way.
Utf8Char NextCharacter(const unsigned char* p, std::size_t i, std::size_t n) {
    const unsigned char b = p[i];
    if (i + 2 < n && IsWholeThreeByteRun(p + i)) {
        return {static_cast<char32_t>((b & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F)), 3};
    }
    return NextUtf8(p, i, n);
}

// The length of the code page text of `utf8`: ASCII one byte a character, and so is each byte of
// no character ("?"); every other character as `character(cp, p, i, n)` counts it, which may take
// the characters after it at p[i] in too, moving i past them.
template <class Character>
std::size_t CodePageLength(std::string_view utf8, Character character) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t length = 0;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            const std::size_t start = i;
            i = AsciiRunEnd(p, i, n);
            length += i - start;
            continue;
        }
        const Utf8Char c = NextCharacter(p, i, n);
        if (c.length == 0) {
            ++length;
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(c.length);
        length += character(c.cp, p, i, n);
    }
    return length;
}

}  // namespace

std::size_t Utf8ToCp932Length(std::string_view utf8) {
    const std::array<unsigned char, 0x10000>& withoutLoss = BytesWithoutLoss();
    return CodePageLength(utf8, [&](char32_t cp, const unsigned char*, std::size_t&, std::size_t) -> std::size_t {
        const unsigned bytes = cp < 0x10000 ? withoutLoss[cp] : 0;
        if (bytes != 0) return bytes;
        std::size_t length = 4;  // "&#x" and ";" around the hexadecimal digits
        for (char32_t v = cp; v != 0; v >>= 4) ++length;
        return length;
    });
}

std::size_t Utf16CopyToCp932Length(std::string_view utf8) {
    return CodePageLength(utf8, [](char32_t cp, const unsigned char* p, std::size_t& i, std::size_t n) -> std::size_t {
        // A character outside the BMP (a pair of code units) is one "?", as the encoder writes it.
        if (cp >= 0x10000) return 1;
        uint16_t code = kEncode[cp];
        // A mark after a character may make one code with it, as in the encoder.
        if (i < n && p[i] >= 0x80) {
            const Utf8Char mark = NextCharacter(p, i, n);
            if (mark.length != 0 && mark.cp < 0x10000 && IsMark(static_cast<char16_t>(mark.cp))) {
                if (const uint16_t second = Seconds().Find(static_cast<char16_t>(cp), static_cast<char16_t>(mark.cp))) {
                    code = second;
                    i += static_cast<std::size_t>(mark.length);
                }
            }
        }
        return code != 0xFFFF && code > 0xFF ? 2 : 1;
    });
}

std::string EncodeUtf8WithReferences(std::string_view utf8) {
    std::string out;
    EncodeUtf8WithReferences(utf8, out);
    return out;
}

namespace {

// EncodeUtf8WithReferences appended to `out`, with the markup bytes written as references
// first where `AsText` (a loop of its own for each, so that neither slows the other).
template <bool AsText>
void Encode(std::string_view utf8, std::string& out) {
    const std::array<unsigned char, 0x10000>& withoutLoss = BytesWithoutLoss();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // Written through a pointer into room made a megabyte at a time (a character takes at most
    // kMaxOut bytes, "&#x10FFFF;"). The whole input's size is reserved at once, as code page
    // text is rarely longer than its UTF-8, but only the part written is ever touched.
    constexpr std::size_t kMaxOut = 10;
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const std::size_t base = out.size();
    // Text whose markup is escaped takes up to kMaxTextForm bytes a byte: a cell has room for
    // that from the start.
    const std::size_t first = std::min(AsText ? n * kMaxTextForm : n, kStep);
    out.reserve(base + std::max(n, first) + kMaxOut);
    out.resize(base + first + kMaxOut);
    char* w = out.data() + base;
    char* limit = out.data() + out.size() - kMaxOut;
    std::size_t i = 0;
    while (i < n) {
        if (w > limit) {
            // References can make the text longer than its UTF-8 (an emoji's four bytes become
            // ten): room for three times what is left, or as much again as there is, a megabyte
            // at most, so that growing costs in proportion to what is written, for a short cell
            // as for a long text.
            std::size_t used = static_cast<std::size_t>(w - out.data());
            const std::size_t made = out.size() - base;
            out.resize(out.size() + std::min(kStep, std::max(made, 3 * (n - i) + kMaxOut)));
            w = out.data() + used;
            limit = out.data() + out.size() - kMaxOut;
        }
        unsigned char b = p[i];
        if (b < 0x80) {
            const std::size_t room = static_cast<std::size_t>(limit - w) + 1;
            if constexpr (AsText) {
                // ASCII as text, each byte written as itself or as its reference (at most
                // kMaxTextForm bytes).
                const std::size_t stop = std::min(n, i + room / kMaxTextForm + 1);
                i = kernels::PutAsciiAsText(w, p, i, stop);
                continue;
            }
            // ASCII, most of a spreadsheet's bytes, is copied a run at a time, found eight bytes
            // at a time.
            const std::size_t run = kernels::SkipAscii(p, i + 1, std::min(n, i + room));
            std::memcpy(w, p + i, run - i);
            w += run - i;
            i = run;
            continue;
        }
        // Kana and kanji, most of a Japanese text: runs of three-byte characters the code page
        // has, the short way, each a double-byte code (or a half-width kana's one byte).
        while (w <= limit && i + 3 <= n && IsWholeThreeByteRun(p + i)) {
            const unsigned cp = (p[i] & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
            if (withoutLoss[cp] == 0) break;
            const uint16_t code = kEncode[cp];
            *w = static_cast<char>(code >> 8);
            w += code > 0xFF;
            *w++ = static_cast<char>(code & 0xFF);
            i += 3;
        }
        if (i == n || w > limit || p[i] < 0x80) continue;
        Utf8Char c = NextCharacter(p, i, n);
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
        const uint16_t code = c.cp < 0x10000 && withoutLoss[c.cp] != 0 ? kEncode[c.cp] : uint16_t{0xFFFF};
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
}

}  // namespace

void EncodeUtf8WithReferences(std::string_view utf8, std::string& out) {
    out.clear();
    Encode<false>(utf8, out);
}

void AppendUtf8WithReferences(std::string_view utf8, std::string& out, bool asText) {
    if (asText) Encode<true>(utf8, out);
    else Encode<false>(utf8, out);
}

std::string Sjis(std::string_view utf8) { return EncodeUtf8Lossy(utf8); }

namespace {

// The UTF-8 form of every code page character, made once from the tables: its bytes in the low
// three bytes (first byte lowest), its length in bits 24-25, and kNoCharacter for a code that is
// no character (written as U+FFFD).
constexpr std::uint32_t kNoCharacter = 0x80000000u;
std::uint32_t Utf8Form(char16_t cp) {
    char bytes[4] = {};
    const char* end = PutUtf8(bytes, cp != 0 ? char32_t{cp} : char32_t{0xFFFD});
    std::uint32_t form = static_cast<std::uint32_t>(end - bytes) << 24;
    for (int k = 0; k < 3; ++k) form |= std::uint32_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    return cp != 0 ? form : form | kNoCharacter;
}

struct Utf8Forms {
    std::array<std::uint32_t, 256> single{};
    std::uint32_t none = Utf8Form(0);  // also a lead byte without its trail (made before `pairs`)
    // Every pair of bytes, lead byte high: a lead byte before a trail byte gives its character's
    // form; any other pair, and a code of no character, gives `none` (which has kNoCharacter).
    std::vector<std::uint32_t> pairs;

    Utf8Forms() : pairs(std::size_t{1} << 16, none) {
        for (unsigned b = 0x80; b < 256; ++b) single[b] = Utf8Form(kSingle[b]);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (IsTrailByte(static_cast<unsigned char>(trail))) pairs[lead << 8 | trail] = Utf8Form(kDouble[lead << 8 | trail]);
            }
        }
    }
};

const Utf8Forms& Forms() {
    static const Utf8Forms forms;
    return forms;
}

// Writes a form's three bytes, and one byte more that the next character overwrites.
inline void PutForm(char* w, std::uint32_t form) { kernels::PutThreeBytes(w, form); }

}  // namespace

std::size_t Cp932ToUtf8Into(char* out, std::string_view bytes, bool dropTabs) {
    const Utf8Forms& forms = Forms();
    const std::uint32_t* pairs = forms.pairs.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const unsigned char tab = dropTabs ? '\t' : '\r';  // the second byte dropped, if any
    auto dropped = [tab](unsigned char c) { return c == '\r' || c == tab; };
    char* w = out;
    std::size_t i = 0;
    while (i < n) {
        // ASCII without a byte to drop, most of a spreadsheet's bytes, eight at a time.
        i = kernels::CopyKeptAscii(w, p, i, n, '\r', tab);
        // Double-byte characters, most of a Japanese text, one lookup each. Two bytes of input
        // or more are left, so the room for them holds the fourth byte PutForm writes.
        while (i + 1 < n) {
            const std::uint32_t pair = pairs[p[i] << 8 | p[i + 1]];
            if ((pair & kNoCharacter) != 0) break;
            PutForm(w, pair);
            w += pair >> 24 & 0x3;
            i += 2;
        }
        if (i == n) break;
        const unsigned char b = p[i];
        if (b < 0x80) {
            *w = static_cast<char>(b);
            w += !dropped(b);
            ++i;
            continue;
        }
        std::uint32_t form = forms.single[b];
        if (IsLeadByte(b)) {
            // The trail is the next byte kept: a CR (or TAB) between is dropped first, as the
            // splitter drops it. A byte that cannot be a trail byte (line ends, separators,
            // quotes) is never taken into the character before it.
            std::size_t j = i + 1;
            while (j < n && p[j] < 0x20 && dropped(p[j])) ++j;
            form = forms.none;
            if (j < n && IsTrailByte(p[j])) {
                form = pairs[b << 8 | p[j]];
                if ((form & kNoCharacter) == 0 || p[j] >= 0x80) i = j;  // an ASCII trail of no character is itself
            }
        }
        ++i;
        // Three bytes are written whatever the length: the room for this byte of input holds them.
        w[0] = static_cast<char>(form & 0xFF);
        w[1] = static_cast<char>(form >> 8 & 0xFF);
        w[2] = static_cast<char>(form >> 16 & 0xFF);
        w += form >> 24 & 0x3;
    }
    return static_cast<std::size_t>(w - out);
}

std::string Cp932ToUtf8(std::string_view bytes, bool dropTabs) {
    // The CRs (and TABs) are dropped first, so that a character they part is read as the
    // splitter joins it.
    std::string out(bytes.size() * kMaxUtf8PerCp932Byte, '\0');
    out.resize(Cp932ToUtf8Into(out.data(), bytes, dropTabs));
    return out;
}

void Utf16LeToUtf8Into(std::string_view bytes, std::string& out, bool dropMark) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    auto unit = [&](std::size_t i) { return static_cast<char16_t>(p[i] | (i + 1 < n ? p[i + 1] << 8 : 0)); };
    // No code unit takes more than three bytes (a pair of them, four), written through a pointer.
    out.resize((n + 1) / 2 * 3);
    char* w = out.data();
    for (std::size_t i = 0; i < n; i += 2) {
        const char16_t c = unit(i);
        if (c < 0x80) {
            if (c == 0) break;
            *w++ = static_cast<char>(c);
            continue;
        }
        if (dropMark && i == 0 && c == 0xFEFF) continue;  // the mark
        if (c >= 0xD800 && c <= 0xDBFF && i + 2 < n) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                w = PutUtf8(w, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // An unpaired surrogate is "?", as in the code page text.
        w = PutUtf8(w, c >= 0xD800 && c <= 0xDFFF ? char32_t{'?'} : char32_t{c});
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

std::string Utf16LeToUtf8(std::string_view bytes, bool dropMark) {
    std::string out;
    Utf16LeToUtf8Into(bytes, out, dropMark);
    return out;
}

std::size_t FindBadUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            i = AsciiRunEnd(p, i, n);
            continue;
        }
        // Three-byte characters whose lead byte allows every continuation (no overlong form and
        // no surrogate to rule out), kana and kanji among them, are passed a run at a time.
        if (i + 3 <= n && IsWholeThreeByteRun(p + i)) {
            i += 3;
            while (i + 3 <= n && IsWholeThreeByteRun(p + i)) i += 3;
            continue;
        }
        const Utf8Char c = NextUtf8(p, i, n);
        if (c.length == 0) return i;
        i += static_cast<std::size_t>(c.length);
    }
    return n;
}

void CleanUtf8Into(std::string_view bytes, std::string& out) {
    out.clear();
    out.reserve(bytes.size());
    for (;;) {
        const std::size_t bad = FindBadUtf8(bytes);
        out.append(bytes.substr(0, bad));
        if (bad == bytes.size()) return;
        out.push_back('?');
        bytes.remove_prefix(bad + 1);
    }
}

std::string CleanUtf8(std::string_view bytes, bool dropMark) {
    if (dropMark && StartsWithUtf8Mark(bytes)) bytes.remove_prefix(kUtf8Mark.size());
    std::string out;
    CleanUtf8Into(bytes, out);
    return out;
}

std::string SjisToUtf8(std::string_view bytes) {
    std::u16string units = DecodeForEditor(bytes);
    std::string out;
    out.reserve(units.size() * 3);
    for (char16_t c : units) {
        if (IsMark(c)) continue;  // the character before it is the same on a terminal
        char32_t cp = c;
        if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace korvane
