// Field splitting: cuts the source text into lines and fields under the program's limits.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "core/base/Outcome.h"
#include "core/intake/CellTable.h"

namespace korvane {

// Csv and Tab are the program's own rules; Quoted is RFC 4180 CSV (see SplitQuoted).
enum class InputFormat { Csv, Tab, Quoted };

constexpr int kMaxLines = 4999;
constexpr int kMaxFields = 255;
constexpr int kMaxFieldBytes = 255;

enum class SplitStatus { Ok, TooManyRows, TooManyColumns, FieldTooLong };

// Trims bytes of 0x20 or less from both ends, then removes one double quote from each end when
// the trimmed text begins and ends with one (a lone quote becomes empty).
std::string_view CleanCsvField(std::string_view raw);

// The message shown for a failed split: the file name, then the text of the failure.
std::string SplitFailureMessage(SplitStatus status, std::string_view sourceFileName);

// Splits `text`, which should end with a line feed (bytes after the last one are never stored),
// by the program's own rules in Csv or Tab format, and hands every stored field to `sink`:
//   sink.Field(row, column, text)   a field of line `row` (raw in TAB format, cleaned in CSV)
//   sink.LineEnd(row, fields)       line `row` ended with `fields` fields, within the limits
// The limits are checked in the program's order; the first one that is hit ends the split.
// `rowCount` and `columnCount` are counted exactly as the cell table's counts are.
template <class Sink>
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
    char field[kMaxFieldBytes + 1];
    int fieldLength = 0;
    int column = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // A run of ordinary bytes is copied at once; it may not take the field past its limit.
        const unsigned char* run = p;
        while (p < end && kind[*p] == 0) ++p;
        if (p != run) {
            std::size_t runLength = static_cast<std::size_t>(p - run);
            if (static_cast<std::size_t>(fieldLength) + runLength > static_cast<std::size_t>(kMaxFieldBytes)) {
                // The 256th byte of the field: keep what fits, as the byte-by-byte rule would.
                std::size_t fits = static_cast<std::size_t>(kMaxFieldBytes - fieldLength);
                std::memcpy(field + fieldLength, run, fits + 1);
                return SplitStatus::FieldTooLong;
            }
            std::memcpy(field + fieldLength, run, runLength);
            fieldLength += static_cast<int>(runLength);
            if (p == end) break;
        }
        unsigned char k = kind[*p++];
        if (k == 2) continue;
        std::string_view value(field, static_cast<std::size_t>(fieldLength));
        sink.Field(rowCount, column, csv ? CleanCsvField(value) : value);
        fieldLength = 0;
        if (k == 3) {
            if (++column >= kMaxFields + 1) return SplitStatus::TooManyColumns;
            continue;
        }
        // End of line: the row limit is checked before the column limit.
        ++rowCount;
        if (rowCount >= kMaxLines + 1) return SplitStatus::TooManyRows;
        if (++column >= kMaxFields + 1) return SplitStatus::TooManyColumns;
        if (column > columnCount) columnCount = column;
        sink.LineEnd(rowCount - 1, column);
        column = 0;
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
template <class Sink>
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
    char field[kMaxFieldBytes + 1];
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
        ++rowCount;
        if (rowCount >= kMaxLines + 1) return SplitStatus::TooManyRows;
        if (++column >= kMaxFields + 1) return SplitStatus::TooManyColumns;
        if (column > columnCount) columnCount = column;
        sink.LineEnd(rowCount - 1, column);
        column = 0;
        return SplitStatus::Ok;
    };
    while (p < end) {
        const std::array<bool, 256>& stop = quoted ? kInside : kOutside;
        const unsigned char* run = p;
        if (!(fieldStart && *p == '"')) {
            while (p < end && !stop[*p]) ++p;
        }
        if (p != run) {
            std::size_t runLength = static_cast<std::size_t>(p - run);
            if (static_cast<std::size_t>(fieldLength) + runLength > static_cast<std::size_t>(kMaxFieldBytes)) {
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
                if (p < end && *p == '"') {
                    ++p;  // a doubled quote is one quote of the text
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
            if (fieldLength + 1 > kMaxFieldBytes) return SplitStatus::FieldTooLong;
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
template <class Sink>
SplitStatus SplitFields(std::string_view text, InputFormat format, Sink& sink, int& rowCount, int& columnCount) {
    if (format == InputFormat::Quoted) return SplitQuoted(text, sink, rowCount, columnCount);
    return SplitBytes(text, format, sink, rowCount, columnCount);
}

// Splits `sourceText` into `table`, which the caller has cleared. On failure the table keeps
// what was stored so far and the outcome carries the message headed by `sourceFileName`.
Outcome SplitSourceText(std::string_view sourceText, InputFormat format, std::string_view sourceFileName,
                        CellTable& table);

}  // namespace korvane
