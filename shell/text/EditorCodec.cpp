#include "shell/text/EditorCodec.h"

#include "shell/text/QtText.h"

#include <cstring>

#include "core/text/Cp932.h"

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
char* PutUtf8(char* out, const std::u16string& units) {
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t cp = units[k];
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++k] - 0xDC00);
        }
        if (cp < 0x80) {
            *out++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out++ = static_cast<char>(0xC0 | cp >> 6);
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out++ = static_cast<char>(0xE0 | cp >> 12);
            *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | cp >> 18);
            *out++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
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
        w = PutUtf8(w, DecodeForEditor(sjis.substr(i, j - i)));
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
        out += PageFromEditorText(QString::fromUtf8(utf8.data() + i, static_cast<qsizetype>(j - i)));
        i = j;
    }
    return out;
}

}  // namespace korvane
