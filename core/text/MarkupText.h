// Text written into markup: the four bytes markup gives a meaning to (& < > ") as the references
// that write them as text, every other byte as itself.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace korvane {

// How a byte is written as text: its bytes in the low six bytes of the word (first byte
// lowest) and their count in the top byte. Eight bytes may be stored at once, of which only the
// count is kept.
inline constexpr std::array<std::uint64_t, 256> kTextForms = [] {
    std::array<std::uint64_t, 256> forms{};
    auto form = [](const char* bytes) {
        std::uint64_t word = 0;
        std::uint64_t count = 0;
        for (; bytes[count] != '\0'; ++count) word |= std::uint64_t{static_cast<unsigned char>(bytes[count])} << (8 * count);
        return word | count << 56;
    };
    for (unsigned b = 0; b < 256; ++b) forms[b] = b | std::uint64_t{1} << 56;
    forms['&'] = form("&amp;");
    forms['<'] = form("&lt;");
    forms['>'] = form("&gt;");
    forms['"'] = form("&quot;");
    return forms;
}();

// The most bytes one byte becomes ("&quot;").
inline constexpr std::size_t kMaxTextForm = 6;

// Writes byte `b` as text at `w`, which has room for eight bytes; returns the end of what it wrote.
inline char* PutAsText(char* w, unsigned char b) {
    const std::uint64_t form = kTextForms[b];
    const std::size_t count = form >> 56;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(w, &form, 8);  // the first byte lowest
    } else {
        for (std::size_t k = 0; k < count; ++k) w[k] = static_cast<char>(form >> (8 * k));
    }
    return w + count;
}

// Writes the `n` bytes at `p` as text at `w`, which has room for kMaxTextForm bytes for each of
// them and eight more; returns the end of what it wrote.
inline char* PutAsText(char* w, const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    // Eight bytes a turn: a few per cent quicker on text dense with markup than one loop.
    for (; i + 8 <= n; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) w = PutAsText(w, p[i + k]);
    }
    for (; i < n; ++i) w = PutAsText(w, p[i]);
    return w;
}

}  // namespace korvane
