#include "core/page/Html5Writer.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/page/NumberText.h"
#include "core/text/Utf8.h"

namespace korvane {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A colour as the format dialog writes it, or `fallback`: anything else could end the style
// block or add rules of its own.
std::string_view Color(std::string_view value, std::string_view fallback) {
    if (value.size() != 7 || value[0] != '#') return fallback;
    for (char c : value.substr(1)) {
        if (!IsHexDigit(c)) return fallback;
    }
    return value;
}

// A size of 0 to 30 as the format dialog keeps it ("07" stays as written), in pixels; anything
// else is `fallback`.
int Size(std::string_view value, int fallback) {
    if (value.empty() || value.size() > 3) return fallback;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return fallback;
        n = n * 10 + (c - '0');
    }
    return n <= 30 ? n : fallback;
}

// What a document may not hold, even as a reference: controls and noncharacters.
bool Forbidden(char32_t c) {
    if (c < 0x20) return c != '\t' && c != '\n' && c != '\f' && c != '\r';
    if (c >= 0x7F && c <= 0x9F) return true;
    if (c >= 0xFDD0 && c <= 0xFDEF) return true;
    return (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string Html5StyleSheet(const TableFormat& format) {
    const TableFormat d = TableFormat::Defaults();
    const std::string light(Color(format.LightBorderColor, d.LightBorderColor));
    const std::string dark(Color(format.DarkBorderColor, d.DarkBorderColor));
    const std::string tableBg(Color(format.TableBgColor, d.TableBgColor));
    const int border = Size(format.BorderSize, 1);
    // The bevel: light above and to the left, dark below and to the right.
    const std::string bevel = "border-style: solid; border-color: " + light + " " + dark + " " + dark + " " + light + ";";
    const char* place = format.TableAlign == TableAlignment::Right  ? "margin-left: auto; margin-right: 0;"
                        : format.TableAlign == TableAlignment::Left ? "margin-left: 0; margin-right: auto;"
                                                                    : "margin-left: auto; margin-right: auto;";
    const std::string table = "table." + std::string(kHtml5TableClass);
    std::string css;
    css += "body { background-color: " + std::string(Color(format.PageBgColor, d.PageBgColor)) + "; }\n";
    css += table + " { " + place + " background-color: " + tableBg + "; border-width: " + std::to_string(border) +
           "px; " + bevel + " border-spacing: " + std::to_string(Size(format.CellSpacing, 1)) + "px; border-collapse: " +
           (format.CollapseBorders ? "collapse" : "separate") + "; }\n";
    // A table with a border draws one pixel around each cell, as a bordered table always has.
    css += table + " > * > tr > th, " + table + " > * > tr > td { border-width: " + (border > 0 ? "1" : "0") + "px; " +
           bevel + " padding: " + std::to_string(Size(format.CellPadding, 1)) + "px; text-align: left; }\n";
    css += table + " > * > tr > ." + std::string(kHtml5NumberClass) + " { text-align: right; }\n";
    // The head stays in view while the rows scroll under it, so it needs a background of its own.
    css += table + " > thead > tr > th { position: sticky; top: 0; background-color: " + tableBg + "; }\n";
    return css;
}

namespace {

// What each byte of a cell's text asks of the writer.
enum ByteRole : unsigned char { kPlain, kMarkup, kLineFeed, kReturn, kControl, kKanaKanji, kOtherLead };

constexpr std::array<unsigned char, 256> MakeByteRoles() {
    std::array<unsigned char, 256> roles{};
    for (int b = 0; b < 256; ++b) {
        unsigned char role = kPlain;
        if (b == '&' || b == '<' || b == '>' || b == '"') role = kMarkup;
        else if (b == '\n') role = kLineFeed;
        else if (b == '\r') role = kReturn;
        else if ((b < 0x20 && b != '\t' && b != '\f') || b == 0x7F) role = kControl;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE) role = kKanaKanji;
        else if (b >= 0x80) role = kOtherLead;
        roles[static_cast<std::size_t>(b)] = role;
    }
    return roles;
}

constexpr std::array<unsigned char, 256> kByteRoles = MakeByteRoles();

// Sixteen bytes, one to a lane; a comparison gives 0xFF in each lane where it holds.
using Lanes = unsigned char __attribute__((vector_size(16)));

Lanes LoadLanes(const unsigned char* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Lanes Among(Lanes v, unsigned char low, unsigned char high) {
    return reinterpret_cast<Lanes>(static_cast<Lanes>(v - low) <= static_cast<unsigned char>(high - low));
}

Lanes Is(Lanes v, unsigned char byte) { return reinterpret_cast<Lanes>(v == byte); }

bool AnyLane(Lanes v) {
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Whether the sixteen bytes `v` go into a page as they are: printable ASCII (not markup unless
// `raw`), TAB, FF, and whole characters of two bytes from U+00C0 and of three from U+1000, but
// for U+D000 to U+DFFF (surrogates among them) and U+FDC0 to U+FDFF and U+FFC0 to U+FFFF
// (noncharacters among them), which are left to the byte-at-a-time loop. `before1` and
// `before2` are the same lanes one and two bytes earlier: a continuation byte must follow its
// lead byte. A character that starts in `v` and ends past its sixteenth byte is left for the
// bytes after to prove.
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

// PlainLanes over the sixteen bytes at p[0], with p[-1] and p[-2] read as the bytes before.
[[gnu::always_inline]] inline bool PlainLanes(const unsigned char* p, bool raw) {
    return PlainLanes(LoadLanes(p), LoadLanes(p - 1), LoadLanes(p - 2), raw);
}

// PlainLanes over the `count` bytes at p[0] (sixteen at most) with blanks before them and, past
// the count, after them: nothing outside them is read, and a character that the count cuts
// short fails (its lead byte is followed by a blank), so that fewer than sixteen bytes at the
// end of a text are proven whole. p[0] must start a character for the bytes to pass. The lanes
// are made in registers: a block put together in memory a few bytes at a time and read back
// whole would wait for the stores each time.
[[gnu::always_inline]] inline bool PlainLanesAlone(const unsigned char* p, std::size_t count, bool raw) {
    if constexpr (std::endian::native != std::endian::little) {
        unsigned char block[2 + 16];
        std::memset(block, ' ', sizeof block);
        std::memcpy(block + 2, p, count);
        return PlainLanes(block + 2, raw);
    }
    std::uint64_t lo, hi;
    if (count >= 8) {
        lo = Load8(p);
        // The last eight bytes, shifted down so that p[8] is lowest, then blanks above p[count - 1].
        hi = count == 8 ? kBlanks : Load8(p + count - 8) >> (8 * (16 - count));
        if (count < 16) hi |= kBlanks << (8 * (count - 8));
    } else {
        lo = FewBytes(p, count);
        hi = kBlanks;
    }
    // The same sixteen bytes one and two lanes later, blanks coming in at the start.
    using Words = std::uint64_t __attribute__((vector_size(16)));
    const Words v = {lo, hi};
    const Words before1 = {lo << 8 | 0x20, hi << 8 | lo >> 56};
    const Words before2 = {lo << 16 | 0x2020, hi << 16 | lo >> 48};
    return PlainLanes(reinterpret_cast<Lanes>(v), reinterpret_cast<Lanes>(before1), reinterpret_cast<Lanes>(before2), raw);
}

}  // namespace

void AppendHtml5Text(std::string& out, std::string_view text, bool raw) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t from = 0;  // the start of bytes not yet copied
    bool lastTried = false;  // the last bytes were looked at in one block
    for (std::size_t i = 0; i < n;) {
        // Plain text of Japanese and ASCII goes as it is, sixteen bytes at a time (the two bytes
        // before are read too; at the start of the text, blanks stand in for them). The last
        // character passed may go on past the last sixteen bytes, unproven: the loop below starts
        // again at its first byte (which is no more than three bytes back).
        if (i + 16 <= n && (i >= 2 ? PlainLanes(p + i, raw) : PlainLanesAlone(p + i, 16, raw))) {
            i += 16;
            while (i + 16 <= n && PlainLanes(p + i, raw)) i += 16;
            do --i;
            while ((p[i] & 0xC0) == 0x80);
        }
        // Fewer than sixteen bytes left (a short cell whole, most cells of a table): they are
        // looked at once in a block of their own, and else byte by byte below.
        if (!lastTried && n - i < 16) {
            lastTried = true;
            if (PlainLanesAlone(p + i, n - i, raw)) break;
        }
        // Printable ASCII that is not markup goes as it is, eight bytes at a time.
        while (i + 8 <= n && p[i] < 0x80) {
            const std::uint64_t word = Load8(p + i);
            if ((word & kHighBits) != 0 || HasByteBelow(word, 0x20) || HasByte(word, 0x7F)) break;
            if (!raw && (HasByte(word, '&') || HasByte(word, '<') || HasByte(word, '>') || HasByte(word, '"'))) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char b = p[i];
        const char* replacement = nullptr;
        std::size_t length = 1;
        switch (kByteRoles[b]) {
            case kPlain:
                break;
            case kMarkup:
                if (!raw) replacement = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : "&quot;";
                break;
            case kLineFeed:
                replacement = "<br>";
                break;
            case kReturn:
                replacement = "<br>";
                if (i + 1 < n && p[i + 1] == '\n') length = 2;
                break;
            case kControl:
                replacement = "\xEF\xBF\xBD";
                break;
            case kKanaKanji:
                // Three bytes of U+1000 to U+CFFF or U+E000 to U+EFFF (kana and kanji among
                // them): valid, and neither a control nor a noncharacter. A run of them is
                // passed over here.
                if (i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
                    i += 3;
                    while (i + 2 < n && kByteRoles[p[i]] == kKanaKanji && (p[i + 1] & 0xC0) == 0x80 &&
                           (p[i + 2] & 0xC0) == 0x80)
                        i += 3;
                    continue;
                }
                [[fallthrough]];
            default: {
                const Utf8Char c = NextUtf8(p, i, n);
                if (c.length == 0 || Forbidden(c.cp)) replacement = "\xEF\xBF\xBD";
                if (c.length != 0) length = static_cast<std::size_t>(c.length);
                break;
            }
        }
        if (replacement != nullptr) {
            out.append(text.substr(from, i - from));
            out.append(replacement);
            from = i + length;
        }
        i += length;
    }
    out.append(text.substr(from));
}

Html5DocumentWriter::Html5DocumentWriter(const TableFormat& format, const Html5Options& options, ByteSink& out)
    : m_format(format), m_options(options), m_out(out) {}

void Html5DocumentWriter::Head() {
    std::string head;
    if (!m_options.fragment) {
        head += "<!DOCTYPE html>\n<html lang=\"";
        AppendHtml5Text(head, m_options.lang, false);
        head += "\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
        AppendHtml5Text(head, m_options.title, false);
        head += "</title>\n<style>\n";
        head += Html5StyleSheet(m_format);
        // The table is the page's main content, so that a screen reader can go straight to it.
        head += "</style>\n</head>\n<body>\n<main>\n";
    }
    head += "<table class=\"";
    head += kHtml5TableClass;
    head += "\">\n";
    if (!m_options.caption.empty()) {
        head += "<caption>";
        AppendHtml5Text(head, m_options.caption, false);
        head += "</caption>\n";
    }
    m_out.Put(head);
}

void Html5DocumentWriter::BeginRow() {
    m_inHead = m_options.header && m_rows == 0;
    if (m_inHead) {
        m_out.Put("<thead>\n");
    } else if (!m_bodyOpen) {
        m_out.Put("<tbody>\n");
        m_bodyOpen = true;
    }
    m_out.Put("<tr>");
    ++m_rows;
}

void Html5DocumentWriter::Cell(std::string_view text) {
    constexpr std::string_view numberCell = "<td class=\"kv-num\">";
    static_assert(numberCell.substr(11, kHtml5NumberClass.size()) == kHtml5NumberClass &&
                  numberCell.size() == 13 + kHtml5NumberClass.size());
    const std::string_view open = m_inHead ? std::string_view("<th scope=\"col\">")
                                  : ReadsAsNumber(text) ? numberCell
                                                        : std::string_view("<td>");
    const std::string_view close = m_inHead ? std::string_view("</th>") : std::string_view("</td>");
    // A long cell goes out a slice at a time, so that writing it takes no copy of its size. A
    // slice ends before the start of a character and never between CR and LF, which make one <br>.
    constexpr std::size_t kSlice = 1 << 16;
    if (text.size() <= kSlice) {
        m_out.PutWith([&](std::string& out) {
            out.append(open);
            AppendHtml5Text(out, text, m_options.raw);
            out.append(close);
        });
        return;
    }
    m_out.Put(open);
    while (!text.empty()) {
        std::size_t end = text.size();
        if (end > kSlice) {
            end = kSlice;
            while (end > 1 && ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 || text[end - 1] == '\r')) --end;
        }
        const std::string_view slice = text.substr(0, end);
        m_out.PutWith([&](std::string& out) { AppendHtml5Text(out, slice, m_options.raw); });
        text.remove_prefix(end);
    }
    m_out.Put(close);
}

void Html5DocumentWriter::EndRow() {
    m_out.Put("</tr>\n");
    if (m_inHead) m_out.Put("</thead>\n");
    m_inHead = false;
}

void Html5DocumentWriter::Tail() {
    if (m_bodyOpen) m_out.Put("</tbody>\n");
    m_out.Put(m_options.fragment ? std::string_view("</table>\n") : std::string_view("</table>\n</main>\n</body>\n</html>\n"));
}

}  // namespace korvane
