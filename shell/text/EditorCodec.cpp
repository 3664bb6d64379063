#include "shell/text/EditorCodec.h"

#include "shell/text/QtText.h"

#include <cstring>

#include "core/text/Cp932.h"
#include "core/text/Utf8.h"

namespace korvane {

QString EditorTextFromPage(std::string_view sjis) {
    std::string lf;
    lf.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        char c = sjis[i];
        if (c == '\r') {
            lf.push_back('\n');
            if (i + 1 < sjis.size() && sjis[i + 1] == '\n') ++i;
        } else {
            lf.push_back(c);
        }
    }
    return ToQString(lf);
}

std::string PageFromEditorText(QString raw) {
    // The editor's blocks are its lines; the program holds its line breaks as CR LF.
    for (QChar& c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    }
    std::string lf = FromQString(raw);
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n') out.push_back('\r');
        if (c != '\r') out.push_back(c);
    }
    return out;
}

namespace {

// Writes `units` (no unpaired surrogates: the decoder makes none) as UTF-8 at `out`.
char* PutUnitsAsUtf8(char* out, const std::u16string& units) {
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t cp = units[k];
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++k] - 0xDC00);
        }
        out = PutUtf8(out, cp);
    }
    return out;
}

// The UTF-8 run `p[0..n)` as text; each byte of no valid sequence is U+FFFD.
QString TextOfUtf8(const unsigned char* p, std::size_t n) {
    QString text;
    text.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n;) {
        const Utf8Char c = NextUtf8(p, i, n);
        if (c.length == 0) {
            text.append(QChar(0xFFFD));
            ++i;
            continue;
        }
        if (c.cp < 0x10000) {
            text.append(QChar(static_cast<char16_t>(c.cp)));
        } else {
            text.append(QChar(QChar::highSurrogate(c.cp)));
            text.append(QChar(QChar::lowSurrogate(c.cp)));
        }
        i += static_cast<std::size_t>(c.length);
    }
    return text;
}

}  // namespace

QByteArray EditorUtf8FromPage(std::string_view sjis) {
    // A byte becomes at most three in UTF-8 (an escape, a half-width kana); the pages beyond
    // what is written are never touched.
    QByteArray out;
    out.resize(static_cast<qsizetype>(sjis.size() * 3));
    char* const begin = out.data();
    char* w = begin;
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && p[j] < 0x80 && p[j] != '\r') ++j;
        std::memcpy(w, p + i, j - i);
        w += j - i;
        i = j;
        if (i == n) break;
        if (p[i] == '\r') {
            *w++ = '\n';
            i += (i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        // No double-byte character holds a byte below 0x40, so the bytes up to the next such
        // byte decode alone exactly as they do within the whole page.
        j = i + 1;
        while (j < n && p[j] >= 0x40) ++j;
        w = PutUnitsAsUtf8(w, DecodeForEditor(sjis.substr(i, j - i)));
        i = j;
    }
    out.truncate(w - begin);
    return out;
}

std::string PageFromEditorUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && p[j] < 0x80 && p[j] != '\n' && p[j] != '\r') ++j;
        out.append(utf8.data() + i, j - i);
        i = j;
        if (i == n) break;
        if (p[i] == '\n' || p[i] == '\r') {
            // As PageFromEditorText: a line break is CR LF, a CR of its own is dropped.
            if (p[i] == '\n') out.append("\r\n", 2);
            ++i;
            continue;
        }
        // A run of bytes from 0x80 up holds whole characters (and any stray bytes), so it
        // converts alone exactly as within the whole text.
        j = i + 1;
        while (j < n && p[j] >= 0x80) ++j;
        out += PageFromEditorText(TextOfUtf8(p + i, j - i));
        i = j;
    }
    return out;
}

}  // namespace korvane
