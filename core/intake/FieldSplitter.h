// Field splitting: cuts the source text into lines and fields under the program's limits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/base/Outcome.h"
#include "core/intake/CellTable.h"

namespace korvane {

// Csv and Tab are the program's own rules; Quoted is RFC 4180 CSV (see SplitQuoted).
enum class InputFormat { Csv, Tab, Quoted };

constexpr int kMaxLines = 4999;
constexpr int kMaxFields = 255;
constexpr int kMaxFieldBytes = 255;
// The most bytes a field of a UTF-8 copy of a text can take when its code page text is within
// the limits: a character is at least one byte there and at most four in UTF-8.
constexpr int kMaxUtf8FieldBytes = 4 * kMaxFieldBytes;

enum class SplitStatus { Ok, TooManyRows, TooManyColumns, FieldTooLong };

// Trims bytes of 0x20 or less from both ends, then removes one double quote from each end when
// the trimmed text begins and ends with one (a lone quote becomes empty).
std::string_view CleanCsvField(std::string_view raw);

// The message shown for a failed split: the file name, then the text of the failure.
std::string SplitFailureMessage(SplitStatus status, std::string_view sourceFileName);

namespace split_detail {

// Ends line `rowCount` after the field in `column`: the row limit is checked before the column
// limit, then the sink hears of the line and the next one starts at column 0.
template <class Sink>
SplitStatus EndLine(Sink& sink, int& rowCount, int& column, int& columnCount) {
    ++rowCount;
    if (rowCount >= kMaxLines + 1) return SplitStatus::TooManyRows;
    if (++column >= kMaxFields + 1) return SplitStatus::TooManyColumns;
    if (column > columnCount) columnCount = column;
    sink.LineEnd(rowCount - 1, column);
    column = 0;
    return SplitStatus::Ok;
}

// Finds the bytes the splitter acts on (those of a nonzero kind), 64 at a time: a bit mask per
// block of the text, read lowest bit first. With SSE2 a block takes four 16-byte compares per
// special byte; without it, or for the last partial block, the kind table is read byte by byte.
class SpecialBytes {
public:
    SpecialBytes(const unsigned char* text, std::size_t size, const unsigned char* kind)
        : m_text(text), m_size(size), m_kind(kind) {
#if defined(__SSE2__)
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
#endif
        m_mask = size != 0 ? Mask(0) : 0;
    }

    // The index of the next special byte, or the text's size when there is none left.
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
        if (m_vector && base + 64 <= m_size) {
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

}  // namespace split_detail

// Splits `text`, which should end with a line feed (bytes after the last one are never stored),
// by the program's own rules in Csv or Tab format, and hands every stored field to `sink`:
//   sink.Field(row, column, text)   a field of line `row` (raw in TAB format, cleaned in CSV)
//   sink.LineEnd(row, fields)       line `row` ended with `fields` fields, within the limits
// The limits are checked in the program's order; the first one that is hit ends the split.
// `rowCount` and `columnCount` are counted exactly as the cell table's counts are.
// A field's text is valid only during the call that hands it over. `MaxFieldBytes` is the field
// limit; a text whose limits have been checked on its code page text is split with a larger one.
template <int MaxFieldBytes = kMaxFieldBytes, class Sink>
SplitStatus SplitBytes(std::string_view text, InputFormat format, Sink& sink, int& rowCount, int& columnCount) {
    // 0 ordinary, 1 end of line, 2 dropped, 3 end of field.
    unsigned char kind[256];
    std::memset(kind, 0, sizeof kind);
    kind[0x0A] = 1;  // LF
    kind[0x0D] = 2;  // CR
    if (format == InputFormat::Csv) {
        kind[0x09] = 2;  // TAB
        kind[0x2C] = 3;  // comma
    } else {
        kind[0x09] = 3;
    }
    const bool csv = format == InputFormat::Csv;
    const char* data = text.data();
    const std::size_t size = text.size();
    split_detail::SpecialBytes specials(reinterpret_cast<const unsigned char*>(data), size, kind);
    // A field is handed over where it lies in the text; only a field that a dropped byte cuts in
    // two is joined in `field`.
    char field[MaxFieldBytes];
    const char* value = data;
    std::size_t fieldLength = 0;
    std::size_t runStart = 0;
    int column = 0;
    for (;;) {
        const std::size_t at = specials.Next();
        // The ordinary bytes before it belong to the field; they may not take it past its limit.
        if (const std::size_t runLength = at - runStart; runLength != 0) {
            if (fieldLength + runLength > static_cast<std::size_t>(MaxFieldBytes)) return SplitStatus::FieldTooLong;
            if (fieldLength == 0) {
                value = data + runStart;
            } else {
                if (value != field) {
                    std::memcpy(field, value, fieldLength);
                    value = field;
                }
                std::memcpy(field + fieldLength, data + runStart, runLength);
            }
            fieldLength += runLength;
        }
        if (at == size) break;
        runStart = at + 1;
        const unsigned char k = kind[static_cast<unsigned char>(data[at])];
        if (k == 2) continue;
        const std::string_view fieldText(value, fieldLength);
        sink.Field(rowCount, column, csv ? CleanCsvField(fieldText) : fieldText);
        fieldLength = 0;
        if (k == 3) {
            if (++column >= kMaxFields + 1) return SplitStatus::TooManyColumns;
            continue;
        }
        if (SplitStatus s = split_detail::EndLine(sink, rowCount, column, columnCount); s != SplitStatus::Ok) return s;
    }
    return SplitStatus::Ok;
}

// Splits `text` as RFC 4180 CSV, with the sink, counts and limits of SplitBytes:
//  - a field that begins with a double quote runs to the next quote that is not doubled; inside
//    it commas and line feeds are text and a doubled quote is one quote;
//  - text after the closing quote, up to the next comma or line end, is added as it is
//    ("a" b -> a b); a quote inside a field that did not begin with one is an ordinary byte;
//  - nothing is trimmed: blanks and TABs are kept, inside quotes and outside;
//  - a CR is dropped everywhere, as in the other formats, so CR LF inside quotes is one LF;
//  - a quote left open at the end of the text takes everything after it, line feeds included,
//    except the line feed that ends the text; the line ends there;
//  - the field limit counts the bytes stored (without the enclosing quotes, a doubled quote as
//    one byte), the line limit counts records: a line feed inside quotes starts no new line.
template <int MaxFieldBytes = kMaxFieldBytes, class Sink>
SplitStatus SplitQuoted(std::string_view text, Sink& sink, int& rowCount, int& columnCount) {
    // Bytes that end a run of copied bytes: outside quotes comma, LF, CR and (only at the start
    // of a field) the quote; inside quotes the quote, LF and CR.
    static constexpr auto kOutside = [] {
        std::array<bool, 256> stop{};
        stop[','] = stop['\n'] = stop['\r'] = true;
        return stop;
    }();
    static constexpr auto kInside = [] {
        std::array<bool, 256> stop{};
        stop['"'] = stop['\n'] = stop['\r'] = true;
        return stop;
    }();
    char field[MaxFieldBytes + 1];
    int fieldLength = 0;
    int column = 0;
    bool quoted = false;       // inside an open quote
    bool fieldStart = true;    // nothing of the current field read yet
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    auto endField = [&] {
        sink.Field(rowCount, column, std::string_view(field, static_cast<std::size_t>(fieldLength)));
        fieldLength = 0;
        fieldStart = true;
    };
    // The same order of checks as SplitBytes: the row limit before the column limit.
    auto endLine = [&]() -> SplitStatus {
        endField();
        return split_detail::EndLine(sink, rowCount, column, columnCount);
    };
    while (p < end) {
        const std::array<bool, 256>& stop = quoted ? kInside : kOutside;
        const unsigned char* run = p;
        if (!(fieldStart && *p == '"')) {
            while (p < end && !stop[*p]) ++p;
        }
        if (p != run) {
            std::size_t runLength = static_cast<std::size_t>(p - run);
            if (static_cast<std::size_t>(fieldLength) + runLength > static_cast<std::size_t>(MaxFieldBytes)) {
                return SplitStatus::FieldTooLong;
            }
            std::memcpy(field + fieldLength, run, runLength);
            fieldLength += static_cast<int>(runLength);
            fieldStart = false;
            if (p == end) break;
        }
        unsigned char c = *p++;
        if (c == '\r') continue;
        if (quoted) {
            if (c == '"') {
                // A CR is gone before quotes are read: "a"CR"b" holds a doubled quote.
                const unsigned char* next = p;
                while (next < end && *next == '\r') ++next;
                if (next < end && *next == '"') {
                    p = next + 1;  // a doubled quote is one quote of the text
                } else {
                    quoted = false;
                    continue;
                }
            } else if (c == '\n' && p == end) {
                // A quote left open: the line feed that ends the text ends the field and line.
                quoted = false;
                SplitStatus s = endLine();
                if (s != SplitStatus::Ok) return s;
                continue;
            }
            if (fieldLength + 1 > MaxFieldBytes) return SplitStatus::FieldTooLong;
            field[fieldLength++] = static_cast<char>(c);
            continue;
        }
        if (c == '"') {  // only at the start of a field: other quotes are copied with the run
            quoted = true;
            fieldStart = false;
            continue;
        }
        if (c == ',') {
            endField();
            if (++column >= kMaxFields + 1) return SplitStatus::TooManyColumns;
            continue;
        }
        SplitStatus s = endLine();  // c is the line feed
        if (s != SplitStatus::Ok) return s;
    }
    return SplitStatus::Ok;
}

// Splits `text` in `format` with SplitQuoted or SplitBytes.
template <int MaxFieldBytes = kMaxFieldBytes, class Sink>
SplitStatus SplitFields(std::string_view text, InputFormat format, Sink& sink, int& rowCount, int& columnCount) {
    if (format == InputFormat::Quoted) return SplitQuoted<MaxFieldBytes>(text, sink, rowCount, columnCount);
    return SplitBytes<MaxFieldBytes>(text, format, sink, rowCount, columnCount);
}

// Splits `sourceText` into `table`, which the caller has cleared. On failure the table keeps
// what was stored so far and the outcome carries the message headed by `sourceFileName`.
Outcome SplitSourceText(std::string_view sourceText, InputFormat format, std::string_view sourceFileName,
                        CellTable& table);

}  // namespace korvane
