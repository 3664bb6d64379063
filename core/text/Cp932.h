// Code page 932 (Shift_JIS) conversions: the one place where the program's bytes meet Unicode.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// First code point of the range that carries bytes which are not valid code page 932 through
// Unicode: byte b (0x80..0xFF) becomes U+F700 + b. Code page 932 maps nothing there.
constexpr char16_t kEscapeBase = 0xF700;

// Code page 932 gives some characters two or three codes: a symbol of the JIS rows again in NEC
// row 13 (0x87) or the IBM extensions, a kanji of the IBM extensions (0xFA-0xFC) again among the
// NEC-selected ones (0xED, 0xEE). The encoder writes one of them; any other decodes for the
// editor as its character followed by the variation selector of its block, which the encoder
// turns back into that code. A variation selector draws nothing, and Unicode defines no
// sequence of these with any character, so the editor shows the character as the page does.
constexpr char16_t kNecRowMark = 0xFE0B;       // NEC row 13: 0x8740-0x879C
constexpr char16_t kNecSelectedMark = 0xFE0C;  // NEC-selected IBM extensions: 0xED40-0xEEFC
constexpr char16_t kIbmMark = 0xFE0D;          // IBM extensions: 0xFA40-0xFC4B

// Bytes -> UTF-16 for the code editor. Every byte sequence comes back unchanged from
// EncodeFromEditor: every character of the code page as itself (a second code of one with its
// mark, see above), and every byte of no character as an escape. A lead byte and a trail byte
// from 0x80 up that make no character are two escapes, as a browser takes them as one unknown
// character; a trail byte below 0x80 is itself then.
std::u16string DecodeForEditor(std::string_view bytes);

// UTF-16 -> bytes. Escapes become their byte again, a character followed by a mark the code
// the mark names (a mark that follows no character of its block is dropped: it drew nothing);
// every character the code page lacks (unpaired surrogates included; a surrogate pair counts
// as one character) becomes one "?".
std::string EncodeFromEditor(std::u16string_view text);

// UTF-16 -> bytes as a text file or the clipboard gives it: like EncodeFromEditor, but the
// escape range and a mark of its own are ordinary text (which the code page lacks, so each
// becomes "?").
std::string EncodeUtf16Lossy(std::u16string_view text);
// EncodeUtf16Lossy into `out` (its room kept from one text to the next).
void EncodeUtf16LossyInto(std::u16string_view text, std::string& out);

// UTF-8 -> bytes: a byte that is not part of a valid UTF-8 sequence and every character the
// code page lacks become one "?" each.
std::string EncodeUtf8Lossy(std::string_view utf8);

// UTF-8 -> bytes without loss: every character the code page lacks becomes an HTML numeric
// character reference ("&#x20BB7;", upper-case hexadecimal); a byte that is not part of a valid
// UTF-8 sequence still becomes one "?".
std::string EncodeUtf8WithReferences(std::string_view utf8);
// The same into `out`, whose room is used again (what it held is replaced).
void EncodeUtf8WithReferences(std::string_view utf8, std::string& out);
// The same appended to what `out` holds. Where `asText`, the markup bytes (& < > ") are first
// written as references, as --escape writes them: in one step, so that the references the code
// page needs are not escaped.
void AppendUtf8WithReferences(std::string_view utf8, std::string& out, bool asText);
// The length of EncodeUtf8WithReferences(utf8), without making it.
std::size_t Utf8ToCp932Length(std::string_view utf8);
// The length of the code page text of UTF-16 input (EncodeUtf16Lossy of its code units), from
// its UTF-8 copy (Utf16LeToUtf8 of the same units), without making it.
std::size_t Utf16CopyToCp932Length(std::string_view utf8);

// Text for a UTF-8 page, where every character is itself. Each keeps the characters that the
// code page text of the same input has (the converted text below), so that both split alike:
//  - Cp932ToUtf8: code page bytes; a byte of no character is U+FFFD (a byte that cannot be a
//    trail byte is never taken into the character before it); CRs, and TABs with `dropTabs`
//    (the CSV rule), are dropped as the splitter drops them, so that a character they part is
//    read as the splitter joins it;
//  - Utf16LeToUtf8: UTF-16LE up to the first zero code unit (an odd last byte read with a zero
//    after it), a leading mark dropped (with `dropMark`), an unpaired surrogate "?";
//  - CleanUtf8: UTF-8 with a leading mark dropped (with `dropMark`) and each byte of no valid
//    sequence "?".
// A text read in pieces is converted piece by piece, the mark dropped from the first only.
std::string Cp932ToUtf8(std::string_view bytes, bool dropTabs = false);
// Cp932ToUtf8 of `bytes`, written at `out`, which has room for kMaxUtf8PerCp932Byte bytes for
// each of them; returns the bytes written.
inline constexpr std::size_t kMaxUtf8PerCp932Byte = 3;
std::size_t Cp932ToUtf8Into(char* out, std::string_view bytes, bool dropTabs);
std::string Utf16LeToUtf8(std::string_view bytes, bool dropMark = true);
// Utf16LeToUtf8 into `out` (its room kept from one text to the next).
void Utf16LeToUtf8Into(std::string_view bytes, std::string& out, bool dropMark);
std::string CleanUtf8(std::string_view bytes, bool dropMark = true);
// CleanUtf8 without a mark to drop, into `out` (its room kept from one text to the next).
void CleanUtf8Into(std::string_view bytes, std::string& out);
// Where the first byte of no valid UTF-8 sequence is in `bytes`; their size when there is none
// (CleanUtf8 would give them unchanged).
std::size_t FindBadUtf8(std::string_view bytes);

// UTF-8 literal -> bytes, for the program's own texts (messages, captions, the page title).
std::string Sjis(std::string_view utf8);

// Bytes -> UTF-8, for standard error and tests; invalid bytes become U+FFFD.
std::string SjisToUtf8(std::string_view bytes);

}  // namespace korvane
