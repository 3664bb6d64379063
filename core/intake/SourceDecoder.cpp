#include "core/intake/SourceDecoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/intake/CharsetDetect.h"
#include "core/text/Cp932.h"
#include "core/text/Utf8.h"
#include "core/text/kernels/ByteRuns.h"

namespace korvane {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

char16_t UnitAt(const char* p) {
    return static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

}  // namespace

void EnsureFinalLineFeed(std::string& text) {
    if (text.empty() || text.back() != '\n') text.push_back('\n');
}

void PieceDecoder::Begin(Charset charset, bool swapBytes, TextKind kind, std::size_t bufferBytes, bool zeroIsText) {
    m_charset = charset;
    m_zeroIsText = zeroIsText;
    m_consumed = 0;
    m_zeroAt = kNoZero;
    m_swap = swapBytes;
    m_kind = kind;
    bufferBytes = std::max<std::size_t>(bufferBytes, 16);
    if (m_raw.size() != bufferBytes) m_raw.assign(bufferBytes, '\0');
    m_rawEnd = 0;
    m_used = 0;
    m_scanned = 0;
    m_textEnded = false;
    m_atStart = true;
    m_droppedMark = false;
    m_finalGiven = false;
    m_last = 0;
}

void PieceDecoder::Settle() {
    if (m_used == 0) return;
    // A few bytes at most: those of a character the last piece ended before.
    std::memmove(m_raw.data(), m_raw.data() + m_used, m_rawEnd - m_used);
    m_consumed += m_used;
    m_rawEnd -= m_used;
    m_scanned = m_scanned > m_used ? m_scanned - m_used : 0;
    m_used = 0;
}

// The new bytes are looked at for the end of the text (the first zero byte, or zero code unit).
void PieceDecoder::Added(std::size_t count, bool last) {
    if (m_textEnded) return;
    Settle();
    m_rawEnd += count;
    m_textEnded = last;
    if (m_zeroIsText) {
        // A zero code unit is U+0000, which no page may hold: U+FFFD in its place, as the page
        // writer puts it for a zero byte of the other charsets.
        if (m_charset == Charset::Unicode) {
            const std::size_t even = m_rawEnd & ~std::size_t{1};
            if (m_swap) SwapUtf16Bytes(m_raw.data() + m_scanned, even - m_scanned);
            for (std::size_t i = m_scanned; i < even; i += 2) {
                if (m_raw[i] == 0 && m_raw[i + 1] == 0) {
                    m_raw[i] = '\xFD';
                    m_raw[i + 1] = '\xFF';
                }
            }
            m_scanned = even;
        }
        return;
    }
    if (m_charset == Charset::Unicode) {
        // Code units start at even offsets; an odd last byte waits for its partner.
        const std::size_t even = m_rawEnd & ~std::size_t{1};
        std::size_t i = m_scanned;
        if (m_swap) SwapUtf16Bytes(m_raw.data() + i, even - i);
        // Up to the first zero code unit, if any.
        i = kernels::FindZeroUnit(reinterpret_cast<const unsigned char*>(m_raw.data()), i, even);
        if (i < even) {
            m_rawEnd = i;
            m_zeroAt = m_consumed + i;
            m_textEnded = true;
        }
        m_scanned = i;
        // An odd last byte is read with a zero after it: a zero one ends the text there.
        if (m_textEnded && m_rawEnd % 2 == 1 && m_raw[m_rawEnd - 1] == 0) --m_rawEnd;
    } else {
        const void* zero = std::memchr(m_raw.data() + m_scanned, 0, m_rawEnd - m_scanned);
        if (zero) {
            m_rawEnd = static_cast<std::size_t>(static_cast<const char*>(zero) - m_raw.data());
            m_zeroAt = m_consumed + m_rawEnd;
            m_textEnded = true;
        }
        m_scanned = m_rawEnd;
    }
}

std::string_view PieceDecoder::Next() {
    if (m_finalGiven) return {};
    bool ended = false;
    const std::string_view piece = DecodeHeld(ended);
    if (!piece.empty()) {
        m_last = piece.back();
        return piece;
    }
    if (ended) {
        m_finalGiven = true;
        if (m_last != '\n') return "\n";
    }
    return {};
}

// The text of the bytes held, but for a character they may end inside of; `ended` once all the
// bytes of the text are used.
std::string_view PieceDecoder::DecodeHeld(bool& ended) {
    Settle();
    const char* data = m_raw.data();
    const std::size_t n = m_rawEnd;
    ended = false;
    // The byte-order mark is dropped, and only the one that begins the text: a question mark
    // or a ZERO WIDTH NO-BREAK SPACE further on is the user's text. Fewer bytes than a mark
    // are held until more come or the text ends.
    std::size_t start = 0;
    if (m_atStart) {
        const std::size_t markBytes = m_charset == Charset::Unicode ? 2 : m_charset == Charset::Utf8 ? 3 : 0;
        if (n < markBytes && !m_textEnded) return {};
        const std::string_view head(data, n);
        if (m_charset == Charset::Unicode && n >= 2 && UnitAt(data) == 0xFEFF) start = 2;
        if (m_charset == Charset::Utf8 && StartsWithUtf8Mark(head)) start = 3;
        m_droppedMark = start > 0;
        m_atStart = false;
    }
    std::size_t cut = n;
    std::string_view piece;
    switch (m_charset) {
        case Charset::Unicode: {
            if (!m_textEnded) {
                // A high surrogate at the end of a piece goes with the next one.
                cut = n & ~std::size_t{1};
                if (cut >= start + 2 && IsHighSurrogate(UnitAt(data + cut - 2))) cut -= 2;
                cut = std::max(cut, start);
            }
            const std::string_view bytes(data + start, cut - start);
            if (m_kind == TextKind::Utf8) {
                Utf16LeToUtf8Into(bytes, m_piece, false);
            } else {
                m_units.resize((bytes.size() + 1) / 2);
                for (std::size_t u = 0; u < m_units.size(); ++u) {
                    const std::size_t i = 2 * u;
                    m_units[u] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                       (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0));
                }
                EncodeUtf16LossyInto(m_units, m_piece);
            }
            piece = m_piece;
            break;
        }
        case Charset::Utf8: {
            if (!m_textEnded && n > start + 3) {
                // A piece ends before a byte that starts a character, so no sequence is parted.
                cut = std::max(Utf8Cut(std::string_view(data, n), n - 3), start);
            } else if (!m_textEnded) {
                cut = start;
            }
            const std::string_view bytes(data + start, cut - start);
            if (m_kind == TextKind::CodePage) {
                EncodeUtf8WithReferences(bytes, m_piece);
                piece = m_piece;
            } else if (FindBadUtf8(bytes) == bytes.size()) {
                piece = bytes;  // valid UTF-8 is its own text
            } else {
                CleanUtf8Into(bytes, m_piece);
                piece = m_piece;
            }
            break;
        }
        default:
            piece = std::string_view(data, n);
            break;
    }
    // What is left waits for the next bytes, moved to the front once the piece is used.
    m_used = cut;
    ended = m_textEnded && cut == n;
    return piece;
}

void Utf8CopyMaker::Begin(bool dropTabs) {
    m_dropTabs = dropTabs;
    m_ended = false;
    m_pending.clear();
}

std::string_view Utf8CopyMaker::Add(std::string_view codePage) {
    // A piece is converted up to its last ASCII byte that is kept: no character goes on past an
    // ASCII byte. The bytes after it wait for the rest of their character (the conversion drops
    // the CRs, and TABs, among them).
    const unsigned char tab = m_dropTabs ? '\t' : '\r';
    auto waits = [tab](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || b == '\r' || b == tab;
    };
    auto keep = [this](std::string_view bytes) { m_pending.append(bytes); };
    if (codePage.empty()) {
        m_ended = true;
        if (m_pending.empty()) return {};
        if (m_piece.size() < m_pending.size() * kMaxUtf8PerCp932Byte) m_piece.resize(m_pending.size() * kMaxUtf8PerCp932Byte);
        const std::size_t length = Cp932ToUtf8Into(m_piece.data(), m_pending, m_dropTabs);
        m_pending.clear();
        return std::string_view(m_piece).substr(0, length);
    }
    std::size_t end = codePage.size();
    while (end > 0 && waits(codePage[end - 1])) --end;
    if (end == 0) {
        keep(codePage);
        return {};
    }
    // The bytes that waited are joined with this piece's, up to its first ASCII byte kept.
    std::size_t first = 0;
    if (!m_pending.empty()) {
        while (waits(codePage[first])) ++first;
        keep(codePage.substr(0, ++first));
    }
    const std::size_t room = (m_pending.size() + end - first) * kMaxUtf8PerCp932Byte;
    // The piece's room is kept from piece to piece: the copy is made without clearing memory.
    if (m_piece.size() < room) m_piece.resize(room);
    std::size_t length = Cp932ToUtf8Into(m_piece.data(), m_pending, m_dropTabs);
    length += Cp932ToUtf8Into(m_piece.data() + length, codePage.substr(first, end - first), m_dropTabs);
    m_pending.clear();
    keep(codePage.substr(end));
    return std::string_view(m_piece).substr(0, length);
}

}  // namespace korvane
