// The words the options of a page take (--format csv, --charset utf8, --align center, ...), in
// one table each, and the lookups both front-ends use: the converter's command line and the
// browser page's glue set a request from the same words.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/base/Charset.h"
#include "core/base/Limits.h"
#include "core/page/HtmlWriter.h"
#include "core/page/PageKinds.h"
#include "core/page/TableFormat.h"

namespace korvane {

// A word an option takes, and what it sets.
template <typename T>
struct Word {
    std::string_view word;
    T value;
};

inline constexpr Word<InputFormat> kFormatWords[] = {{"csv", InputFormat::Csv},
                                                     {"tab", InputFormat::Tab},
                                                     {"quoted", InputFormat::Quoted},
                                                     {"quoted-tab", InputFormat::QuotedTab},
                                                     {"auto", InputFormat::Auto}};
inline constexpr Word<Charset> kCharsetWords[] = {{"ansi", Charset::Ansi},
                                                  {"unicode", Charset::Unicode},
                                                  {"auto", Charset::Auto},
                                                  {"utf8", Charset::Utf8},
                                                  {"detect", Charset::Detect}};
inline constexpr Word<TableAlignment> kAlignmentWords[] = {
    {"right", TableAlignment::Right}, {"left", TableAlignment::Left}, {"center", TableAlignment::Center}};
inline constexpr Word<PageCharset> kPageCharsetWords[] = {{"sjis", PageCharset::ShiftJis}, {"utf8", PageCharset::Utf8}};

// Sets `out` to the value of `given` among `words`; false when it is none of them.
template <typename T, std::size_t N>
constexpr bool Pick(std::string_view given, const Word<T> (&words)[N], T& out) {
    for (const Word<T>& w : words) {
        if (w.word == given) {
            out = w.value;
            return true;
        }
    }
    return false;
}

// The word of `value` among `words` (empty when it has none).
template <typename T, std::size_t N>
constexpr std::string_view WordOf(T value, const Word<T> (&words)[N]) {
    for (const Word<T>& w : words) {
        if (w.value == value) return w.word;
    }
    return {};
}

// Sets `out` to the page kind named `given` (the word of --page: the kind's name in the table
// of page kinds); false when no kind has that name.
constexpr bool PickPageKind(std::string_view given, PageKind& out) {
    for (const PageKindEntry& entry : kPageKinds) {
        if (entry.name == given) {
            out = entry.kind;
            return true;
        }
    }
    return false;
}

// Whether `given` is a colour as the options write one: # and six hexadecimal digits.
constexpr bool IsColorWord(std::string_view given) {
    if (given.size() != 7 || given[0] != '#') return false;
    return given.substr(1).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace korvane
