/*
 * Prepares names and messages for the terminal, derives keys that identify files and builds the
 * page paths of a batch. A message goes from an Outcome through SayOnTerminal, which hands
 * QuoteName to SayInUtf8 for the names in it; the line functions then put the quoted input name in
 * front where it is needed. DescriptorKey and FileKey share KeyOf, so their keys for one existing
 * file are equal strings. The functions keep no state, but a key reflects the file system at the
 * call: creating a missing file changes its key from the name: form to the file: form.
 */
#include "cli/Names.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/text/Messages.h"

namespace korvane::cli {

namespace {

bool IsControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

}  // namespace

std::string QuoteName(std::string_view name) {
    if (std::none_of(name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); })) {
        return std::string(name);
    }
    std::string out;
    bool open = false;  // inside '...'
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (IsControl(b)) {
            // Ends the plain run first, since the escape brings its own quotes: a, newline, b
            // becomes 'a'$'\n''b'.
            if (open) out += '\'';
            open = false;
            out += "$'\\";
            switch (b) {
                case '\a': out += 'a'; break;
                case '\b': out += 'b'; break;
                case '\t': out += 't'; break;
                case '\n': out += 'n'; break;
                case '\v': out += 'v'; break;
                case '\f': out += 'f'; break;
                case '\r': out += 'r'; break;
                default:
                    // Three octal digits from the byte's bits: ESC (27) gives 0, 3, 3 and 0x7F
                    // gives 1, 7, 7.
                    out += static_cast<char>('0' + (b >> 6));
                    out += static_cast<char>('0' + (b >> 3 & 7));
                    out += static_cast<char>('0' + (b & 7));
            }
            out += '\'';
            continue;
        }
        if (!open) out += '\'';
        open = true;
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    if (open) out += '\'';
    return out;
}

std::string SayOnTerminal(Message id, const MessagePieces& pieces) {
    return SayInUtf8(id, pieces, [](std::string_view name) { return QuoteName(name); });
}

std::string SayOnTerminal(const Outcome& outcome) {
    return outcome.HasMessage() ? SayOnTerminal(outcome.message, outcome.pieces) : std::string();
}

std::string FillIn(std::string_view text, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A % before another character, or at the end of the text, is copied as it stands: "50%"
        // stays "50%".
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == '%')) {
            if (text[++i] == '%') out += '%';
            else if (next < values.size()) out += values[next++];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string InputFailureLine(const std::string& input, const Outcome& outcome) {
    // A split's message of the classic page begins with the input's name already.
    const bool headedByInput = TextOf(outcome.message).starts_with("{}") && !outcome.pieces.empty() &&
                               outcome.pieces.front().kind == MessagePiece::Kind::Name &&
                               outcome.pieces.front().text == input;
    const std::string text = SayOnTerminal(outcome);
    return headedByInput ? text : QuoteName(input) + ": " + text;
}

std::string InputNoticeLine(const std::string& input, std::string_view notice) {
    return QuoteName(input) + ": " + std::string(notice);
}

namespace {

std::string KeyOf(const struct stat& st) {
    return "file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

std::string DescriptorKey(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? KeyOf(st) : std::string();
}

std::string FileKey(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return KeyOf(st);
    std::filesystem::path name = path;
    std::error_code ec;
    // Reached when stat failed, as for a missing name or a dangling link. The limit of 40 also
    // ends the loop on links that form a ring.
    for (int links = 0; links < 40 && std::filesystem::is_symlink(name, ec); ++links) {
        std::filesystem::path target = std::filesystem::read_symlink(name, ec);
        if (ec) break;
        // A relative target counts from the link's folder, not from the working directory.
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    std::filesystem::path full = std::filesystem::weakly_canonical(name, ec);
    return "name:" + (ec ? name.lexically_normal().string() : full.string());
}

std::string BatchOutputPath(const std::string& folder, const std::string& input) {
    std::string name = input;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // A leading dot names a hidden file; it starts no extension.
    std::size_t dot = name.rfind('.');
    // list.tar.gz becomes list.tar, while .csv keeps its name and yields .csv.html.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path + name + ".html";
}

}  // namespace korvane::cli
