// Field splitting: cuts the source text into lines and fields under the program's limits.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/base/Limits.h"
#include "core/base/Outcome.h"
#include "core/intake/CellTable.h"
#include "core/text/kernels/ByteRuns.h"
#include "core/text/kernels/SpecialBytes.h"

namespace korvane {

// The most bytes a field of a UTF-8 copy of a text can take when its code page text is within
// the limits: a character is at least one byte there and at most four in UTF-8.
constexpr int kMaxUtf8FieldBytes = 4 * kMaxFieldBytes;
// A splitter whose field limit is larger than that lifts the line and field limits too (only the
// counts' own range bounds them) and holds a field of any length up to its limit on the heap.
template <int MaxFieldBytes>
inline constexpr bool kLiftedLimits = MaxFieldBytes > kMaxUtf8FieldBytes;

enum class SplitStatus { Ok, TooManyRows, TooManyColumns, FieldTooLong };

// Trims bytes of 0x20 or less from both ends, then removes one double quote from each end when
// the trimmed text begins and ends with one (a lone quote becomes empty).
std::string_view CleanCsvField(std::string_view raw);

// The failure of a split that ended with `status` (not Ok): its message is headed by `source`,
// the name of the text that was split, then tells what failed.
Outcome SplitFailure(SplitStatus status, MessagePiece source);

namespace split_detail {

// The line and field limits of a splitter with the field limit `MaxFieldBytes`.
template <int MaxFieldBytes>
inline constexpr int kLineLimit = kLiftedLimits<MaxFieldBytes> ? INT_MAX - 1 : kMaxLines;
template <int MaxFieldBytes>
inline constexpr int kFieldLimit = kLiftedLimits<MaxFieldBytes> ? INT_MAX - 1 : kMaxFields;

// The bytes of a field being joined: `Size` bytes in place, or on the heap (`Heap`), grown as
// the field grows.
template <int Size, bool Heap>
class FieldBuffer {
public:
    char* Data() { return m_bytes; }
    // Room for `size` bytes (at most Size), those held so far kept.
    char* Room(std::size_t) { return m_bytes; }

private:
    char m_bytes[Size];
};

template <int Size>
class FieldBuffer<Size, true> {
public:
    char* Data() { return m_bytes.data(); }
    char* Room(std::size_t size) {
        // Grown by half again, so that a long field is copied a few times only.
        if (size > m_bytes.size()) {
            m_bytes.resize(std::min<std::size_t>(Size, std::max(size, m_bytes.size() + m_bytes.size() / 2)));
        }
        return m_bytes.data();
    }

private:
    std::string m_bytes;
};

// Ends line `rowCount` after the field in `column`: the row limit is checked before the column
// limit, then the sink hears of the line and the next one starts at column 0.
template <int MaxFieldBytes, class Sink>
SplitStatus EndLine(Sink& sink, int& rowCount, int& column, int& columnCount) {
    ++rowCount;
    if (rowCount >= kLineLimit<MaxFieldBytes> + 1) return SplitStatus::TooManyRows;
    if (++column >= kFieldLimit<MaxFieldBytes> + 1) return SplitStatus::TooManyColumns;
    if (column > columnCount) columnCount = column;
    sink.LineEnd(rowCount - 1, column);
    column = 0;
    return SplitStatus::Ok;
}

// Finds the bytes the splitter acts on (those of a nonzero kind), 64 at a time (a kernel).
using SpecialBytes = kernels::SpecialBytes;

}  // namespace split_detail

// Splits text by the program's own rules in Csv or Tab format, a piece at a time: the pieces
// fed one after another split as their joined text does. Every stored field goes to `sink`:
//   sink.Field(row, column, text)   a field of line `row` (raw in TAB format, cleaned in CSV)
//   sink.LineEnd(row, fields)       line `row` ended with `fields` fields, within the limits
// The limits are checked in the program's order; the first one that is hit ends the split, and
// nothing more may be fed. `rowCount` and `columnCount` are counted exactly as the cell table's
// counts are. A field's text is valid only during the call that hands it over. Bytes after the
// last line feed are never stored. `MaxFieldBytes` is the field limit; a text whose limits have
// been checked on its code page text is split with a larger one.
template <int MaxFieldBytes = kMaxFieldBytes>
class BytesSplitter {
public:
    explicit BytesSplitter(InputFormat format) : m_csv(format == InputFormat::Csv) {
        // 0 ordinary, 1 end of line, 2 dropped, 3 end of field.
        std::memset(m_kind, 0, sizeof m_kind);
        m_kind[0x0A] = 1;  // LF
        m_kind[0x0D] = 2;  // CR
        if (m_csv) {
            m_kind[0x09] = 2;  // TAB
            m_kind[0x2C] = 3;  // comma
        } else {
            m_kind[0x09] = 3;
        }
    }

    template <class Sink>
    SplitStatus Feed(std::string_view text, Sink& sink, int& rowCount, int& columnCount) {
        const char* data = text.data();
        const std::size_t size = text.size();
        split_detail::SpecialBytes specials(reinterpret_cast<const unsigned char*>(data), size, m_kind);
        // A field is handed over where it lies in the text; only a field that a dropped byte or
        // the end of a piece cuts in two is joined in `m_field`.
        const char* value = m_field.Data();
        std::size_t fieldLength = m_fieldLength;
        std::size_t runStart = 0;
        int column = m_column;
        for (;;) {
            const std::size_t at = specials.Next();
            // The ordinary bytes before it belong to the field; they may not take it past its limit.
            if (const std::size_t runLength = at - runStart; runLength != 0) {
                if (fieldLength + runLength > static_cast<std::size_t>(MaxFieldBytes)) return SplitStatus::FieldTooLong;
                if (fieldLength == 0) {
                    value = data + runStart;
                } else {
                    const bool joined = value == m_field.Data();
                    char* field = m_field.Room(fieldLength + runLength);
                    if (!joined) std::memcpy(field, value, fieldLength);
                    std::memcpy(field + fieldLength, data + runStart, runLength);
                    value = field;
                }
                fieldLength += runLength;
            }
            if (at == size) break;
            runStart = at + 1;
            const unsigned char k = m_kind[static_cast<unsigned char>(data[at])];
            if (k == 2) continue;
            const std::string_view fieldText(value, fieldLength);
            // A sink may want the field as it stands in the text, before the CSV rule takes its
            // blanks and quotes off (its limit counts them).
            if constexpr (requires { sink.RawField(fieldText); }) sink.RawField(fieldText);
            sink.Field(rowCount, column, m_csv ? CleanCsvField(fieldText) : fieldText);
            fieldLength = 0;
            if (k == 3) {
                if (++column >= split_detail::kFieldLimit<MaxFieldBytes> + 1) return SplitStatus::TooManyColumns;
                continue;
            }
            if (SplitStatus s = split_detail::EndLine<MaxFieldBytes>(sink, rowCount, column, columnCount); s != SplitStatus::Ok) {
                return s;
            }
        }
        // The field the piece ends in goes on in the next one.
        if (fieldLength != 0 && value != m_field.Data()) std::memmove(m_field.Room(fieldLength), value, fieldLength);
        m_fieldLength = fieldLength;
        m_column = column;
        return SplitStatus::Ok;
    }

private:
    bool m_csv;
    unsigned char m_kind[256];
    split_detail::FieldBuffer<MaxFieldBytes, kLiftedLimits<MaxFieldBytes>> m_field;
    std::size_t m_fieldLength = 0;
    int m_column = 0;
};

// Splits `text`, which should end with a line feed, with a BytesSplitter.
template <int MaxFieldBytes = kMaxFieldBytes, class Sink>
SplitStatus SplitBytes(std::string_view text, InputFormat format, Sink& sink, int& rowCount, int& columnCount) {
    BytesSplitter<MaxFieldBytes> splitter(format);
    return splitter.Feed(text, sink, rowCount, columnCount);
}

// Splits text as RFC 4180 CSV, a piece at a time, with the sink, counts and limits of
// BytesSplitter; Finish is called after the last piece:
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
// The separator is the comma, or TAB for the QuotedTab format.
template <int MaxFieldBytes = kMaxFieldBytes>
class QuotedSplitter {
public:
    explicit QuotedSplitter(char separator = ',') : m_separator(separator) {}

    template <class Sink>
    SplitStatus Feed(std::string_view text, Sink& sink, int& rowCount, int& columnCount) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        if (p == end) return SplitStatus::Ok;
        // What the end of the last piece left open: a line feed inside quotes is text, as it
        // was not the text's last byte; a quote is doubled by the next byte that is no CR.
        if (m_lineFeedPending) {
            m_lineFeedPending = false;
            if (m_fieldLength + 1 > MaxFieldBytes) return SplitStatus::FieldTooLong;
            Put('\n');
        }
        if (m_quotePending) {
            while (p < end && *p == '\r') ++p;
            if (p == end) return SplitStatus::Ok;
            m_quotePending = false;
            if (*p == '"') {
                ++p;
                if (m_fieldLength + 1 > MaxFieldBytes) return SplitStatus::FieldTooLong;
                Put('"');
            } else {
                m_quoted = false;
            }
        }
        while (p < end) {
            const unsigned char* run = p;
            if (!(m_fieldStart && *p == '"')) {
                // The bytes that end a run are LF, CR and, inside quotes, the quote or, outside
                // them, the separator (and, only at the start of a field, the quote).
                p = kernels::FindFirstOf3(p, end, m_quoted ? '"' : static_cast<unsigned char>(m_separator), '\n', '\r');
            }
            if (p != run) {
                std::size_t runLength = static_cast<std::size_t>(p - run);
                if (static_cast<std::size_t>(m_fieldLength) + runLength > static_cast<std::size_t>(MaxFieldBytes)) {
                    return SplitStatus::FieldTooLong;
                }
                // A field without quotes that the separator or the line feed ends in this piece
                // is handed over where it lies, without a copy.
                if (m_fieldStart && !m_quoted && p != end && *p != '\r') {
                    const unsigned char c = *p++;
                    sink.Field(rowCount, m_column, std::string_view(reinterpret_cast<const char*>(run), runLength));
                    if (c == static_cast<unsigned char>(m_separator)) {
                        if (++m_column >= split_detail::kFieldLimit<MaxFieldBytes> + 1) return SplitStatus::TooManyColumns;
                        continue;
                    }
                    SplitStatus s = split_detail::EndLine<MaxFieldBytes>(sink, rowCount, m_column, columnCount);  // c is the line feed
                    if (s != SplitStatus::Ok) return s;
                    continue;
                }
                std::memcpy(m_field.Room(static_cast<std::size_t>(m_fieldLength) + runLength) + m_fieldLength, run, runLength);
                m_fieldLength += static_cast<int>(runLength);
                m_fieldStart = false;
                if (p == end) break;
            }
            unsigned char c = *p++;
            if (c == '\r') continue;
            if (m_quoted) {
                if (c == '"') {
                    // A CR is gone before quotes are read: "a"CR"b" holds a doubled quote.
                    const unsigned char* next = p;
                    while (next < end && *next == '\r') ++next;
                    if (next == end) {
                        m_quotePending = true;  // the next piece tells
                        break;
                    }
                    if (*next == '"') {
                        p = next + 1;  // a doubled quote is one quote of the text
                    } else {
                        m_quoted = false;
                        continue;
                    }
                } else if (c == '\n' && p == end) {
                    // Whether this line feed ends the text, only the next piece or Finish tells.
                    m_lineFeedPending = true;
                    break;
                }
                if (m_fieldLength + 1 > MaxFieldBytes) return SplitStatus::FieldTooLong;
                Put(static_cast<char>(c));
                continue;
            }
            if (c == '"') {  // only at the start of a field: other quotes are copied with the run
                m_quoted = true;
                m_fieldStart = false;
                continue;
            }
            if (c == static_cast<unsigned char>(m_separator)) {
                EndField(sink, rowCount);
                if (++m_column >= split_detail::kFieldLimit<MaxFieldBytes> + 1) return SplitStatus::TooManyColumns;
                continue;
            }
            SplitStatus s = EndLine(sink, rowCount, columnCount);  // c is the line feed
            if (s != SplitStatus::Ok) return s;
        }
        return SplitStatus::Ok;
    }

    // The text has ended: a closing quote was its last byte but for CRs, or a line feed inside
    // quotes was its last byte and ends the field and the line.
    template <class Sink>
    SplitStatus Finish(Sink& sink, int& rowCount, int& columnCount) {
        if (m_quotePending) {
            m_quotePending = false;
            m_quoted = false;
        }
        if (m_lineFeedPending) {
            m_lineFeedPending = false;
            m_quoted = false;
            return EndLine(sink, rowCount, columnCount);
        }
        return SplitStatus::Ok;
    }

private:
    // Adds one byte to the field, whose limit has been checked.
    void Put(char c) {
        m_field.Room(static_cast<std::size_t>(m_fieldLength) + 1)[m_fieldLength] = c;
        ++m_fieldLength;
    }
    template <class Sink>
    void EndField(Sink& sink, int rowCount) {
        sink.Field(rowCount, m_column, std::string_view(m_field.Data(), static_cast<std::size_t>(m_fieldLength)));
        m_fieldLength = 0;
        m_fieldStart = true;
    }
    // The same order of checks as BytesSplitter: the row limit before the column limit.
    template <class Sink>
    SplitStatus EndLine(Sink& sink, int& rowCount, int& columnCount) {
        EndField(sink, rowCount);
        return split_detail::EndLine<MaxFieldBytes>(sink, rowCount, m_column, columnCount);
    }

    char m_separator;
    split_detail::FieldBuffer<MaxFieldBytes + 1, kLiftedLimits<MaxFieldBytes>> m_field;
    int m_fieldLength = 0;
    int m_column = 0;
    bool m_quoted = false;           // inside an open quote
    bool m_fieldStart = true;        // nothing of the current field read yet
    bool m_quotePending = false;     // a quote inside quotes ended the last piece (CRs aside)
    bool m_lineFeedPending = false;  // a line feed inside quotes ended the last piece
};

// Splits `text` as RFC 4180 CSV (fields separated by `separator`) with a QuotedSplitter.
template <int MaxFieldBytes = kMaxFieldBytes, class Sink>
SplitStatus SplitQuoted(std::string_view text, Sink& sink, int& rowCount, int& columnCount, char separator = ',') {
    QuotedSplitter<MaxFieldBytes> splitter(separator);
    SplitStatus s = splitter.Feed(text, sink, rowCount, columnCount);
    return s == SplitStatus::Ok ? splitter.Finish(sink, rowCount, columnCount) : s;
}

// Splits `text` in `format` with SplitQuoted or SplitBytes.
template <int MaxFieldBytes = kMaxFieldBytes, class Sink>
SplitStatus SplitFields(std::string_view text, InputFormat format, Sink& sink, int& rowCount, int& columnCount) {
    if (IsQuotedFormat(format)) {
        return SplitQuoted<MaxFieldBytes>(text, sink, rowCount, columnCount, format == InputFormat::QuotedTab ? '\t' : ',');
    }
    return SplitBytes<MaxFieldBytes>(text, format, sink, rowCount, columnCount);
}

// Splits text in `format` a piece at a time (see BytesSplitter and QuotedSplitter): Feed each
// piece, then Finish once.
template <int MaxFieldBytes = kMaxFieldBytes>
class StreamSplitter {
public:
    explicit StreamSplitter(InputFormat format)
        : m_quotedFormat(IsQuotedFormat(format)), m_bytes(format), m_quoted(format == InputFormat::QuotedTab ? '\t' : ',') {}
    template <class Sink>
    SplitStatus Feed(std::string_view text, Sink& sink, int& rowCount, int& columnCount) {
        return m_quotedFormat ? m_quoted.Feed(text, sink, rowCount, columnCount) : m_bytes.Feed(text, sink, rowCount, columnCount);
    }
    template <class Sink>
    SplitStatus Finish(Sink& sink, int& rowCount, int& columnCount) {
        return m_quotedFormat ? m_quoted.Finish(sink, rowCount, columnCount) : SplitStatus::Ok;
    }

private:
    bool m_quotedFormat;
    BytesSplitter<MaxFieldBytes> m_bytes;
    QuotedSplitter<MaxFieldBytes> m_quoted;
};

// Splits `sourceText` into `table`, which the caller has cleared. On failure the table keeps
// what was stored so far and the outcome carries the message headed by `sourceFileName`, a
// text in the program's code page (as the window names the file).
Outcome SplitSourceText(std::string_view sourceText, InputFormat format, std::string_view sourceFileName,
                        CellTable& table);

}  // namespace korvane
