#include "core/settings/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/text/Blanks.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

// Length of the character starting at `i`: a lead byte takes its trail byte with it, so that
// a trail byte is never mistaken for "]" or folded as an ASCII letter.
std::size_t CharLength(std::string_view s, std::size_t i) {
    return IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t n = CharLength(a, i);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed
};

ParsedLine Parse(std::string_view line) {
    ParsedLine p;
    std::string_view s = Trim(line);
    if (s.empty() || s.front() == ';') return p;
    if (s.front() == '[') {
        // The name runs to the closing bracket, or to the end of a line that lacks one.
        std::size_t i = 1;
        while (i < s.size() && s[i] != ']') i += CharLength(s, i);
        p.kind = LineKind::Section;
        p.name = Trim(s.substr(1, i - 1));
        return p;
    }
    std::size_t eq = s.find('=');  // "=" is never a trail byte
    if (eq == std::string_view::npos) return p;
    p.kind = LineKind::Key;
    p.name = Trim(s.substr(0, eq));
    p.value = Trim(s.substr(eq + 1));
    return p;
}

// A line break would start a line of its own in the file, and a NUL ends the text for every
// reader of the file: the text ends at the first of them.
std::string_view OneLine(std::string_view s) {
    std::size_t end = s.find_first_of(std::string_view("\r\n\0", 3));
    return end == std::string_view::npos ? s : s.substr(0, end);
}

Outcome CannotWrite(const std::string& path) { return FailWith(Message::CannotWrite, {MessagePiece::Name(path)}, path); }

}  // namespace

bool ParseProfileInteger(std::string_view text, int& value) {
    std::size_t i = 0;
    bool negative = false;
    bool hex = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size()) return false;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (magnitude > 0xFFFFFFFFu) return false;
    }
    if (hex) {
        // All 32 bits are the number's, as a hexadecimal dump of an int shows them.
        auto bits = static_cast<std::uint32_t>(magnitude);
        value = static_cast<int>(negative ? 0u - bits : bits);
        return true;
    }
    if (negative ? magnitude > 2147483648u : magnitude > 2147483647u) return false;
    value = static_cast<int>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
    return true;
}

ProfileFile::ProfileFile(std::string path) : m_path(std::move(path)) {
    // Opening never waits for the writer of a pipe, and only a regular file is read. A device
    // in the file's place (a link to /dev/null, say) reads as empty and is written into, as
    // the shell's ">" writes into it; anything else reads as empty and is never written to.
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) m_loadError = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_loadError = errno;
    } else if (S_ISCHR(st.st_mode)) {
        ::close(fd);
        return;
    } else if (!S_ISREG(st.st_mode)) {
        m_loadError = EINVAL;
    }
    try {
        std::string bytes;
        if (m_loadError == 0) m_loadError = ReadAll(fd, bytes);
        // CR LF, LF and a lone CR all end a line; neither byte can be part of a double-byte code.
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size() && m_loadError == 0; ++i) {
            if (bytes[i] != '\r' && bytes[i] != '\n') continue;
            m_lines.emplace_back(bytes, start, i - start);
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            start = i + 1;
        }
        if (m_loadError == 0 && start < bytes.size()) m_lines.emplace_back(bytes, start);
    } catch (const std::bad_alloc&) {
        // Out of memory the file reads as empty, and like a file that cannot be read it is
        // never replaced with what little was kept.
        m_loadError = ENOMEM;
    }
    ::close(fd);
    if (m_loadError != 0) m_lines.clear();
}

ProfileFile::Place ProfileFile::Find(std::string_view section, std::string_view key) const {
    Place place;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        ParsedLine line = Parse(m_lines[i]);
        auto index = static_cast<std::ptrdiff_t>(i);
        if (line.kind == LineKind::Section) {
            // Only the first section of the name counts; a repeated one is left alone.
            if (place.section >= 0) break;
            if (SameName(line.name, section)) place.section = index;
        } else if (line.kind == LineKind::Key && place.section >= 0) {
            place.lastKey = index;
            if (place.key < 0 && SameName(line.name, key)) place.key = index;
        }
    }
    return place;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    Place place = Find(section, key);
    if (place.key < 0) return std::string(fallback);
    std::string_view value = Parse(m_lines[static_cast<std::size_t>(place.key)]).value;
    // A value is text: a NUL byte in the file ends it.
    if (std::size_t nul = value.find('\0'); nul != std::string_view::npos) {
        value = value.substr(0, nul);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    }
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // Cut at the limit, but never between the two bytes of a character.
    std::size_t end = 0;
    while (end < value.size()) {
        std::size_t n = CharLength(value, end);
        if (end + n > kProfileTextLimit) break;
        end += n;
    }
    return std::string(value.substr(0, end));
}

int ProfileFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
    std::string text = ReadString(section, key, {});
    int value = fallback;
    return ParseProfileInteger(text, value) ? value : fallback;
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    section = OneLine(section);
    key = OneLine(key);
    value = OneLine(value);
    Place place = Find(section, key);
    if (place.key >= 0) {
        // The key keeps its spelling in the file; only the value changes.
        auto& line = m_lines[static_cast<std::size_t>(place.key)];
        line = std::string(Parse(line).name) + "=" + std::string(value);
        return;
    }
    std::string entry = std::string(key) + "=" + std::string(value);
    if (place.section >= 0) {
        std::ptrdiff_t after = place.lastKey >= 0 ? place.lastKey : place.section;
        m_lines.insert(m_lines.begin() + after + 1, std::move(entry));
        return;
    }
    std::string header(1, '[');
    header.append(section);
    header += ']';
    m_lines.push_back(std::move(header));
    m_lines.push_back(std::move(entry));
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

Outcome ProfileFile::Save() const {
    // A file that exists but could not be read would lose its other lines if replaced.
    if (m_path.empty() || m_loadError != 0) return CannotWrite(m_path);

    std::string bytes;
    for (const std::string& line : m_lines) {
        bytes += line;
        bytes += "\r\n";
    }

    // Through a symbolic link the file it names is replaced, and the link stays.
    if (!WriteFileAtomically(m_path, bytes).ok()) return CannotWrite(m_path);
    return {};
}

}  // namespace korvane
