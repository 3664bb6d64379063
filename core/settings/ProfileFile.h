// An INI file ("[Section]" lines, then "Key=value" lines) read and rewritten in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Outcome.h"

namespace korvane {

// Longest text a read returns, in bytes.
constexpr std::size_t kProfileTextLimit = 2047;

// Parses an integer as the settings file writes and users type it: decimal with an optional
// sign, or hexadecimal after "$", "0x" or "0X" (the sign, if any, first). Decimal must fit an
// int; hexadecimal may use all 32 bits (FFFFFFFF is -1). False for anything else, `value` kept.
bool ParseProfileInteger(std::string_view text, int& value);

// The whole file in memory. Sections and keys are matched without regard to ASCII case; lines
// that are neither (comments starting with ";", blank lines, anything without "=") are
// kept as they are. Values are Shift_JIS bytes and go into the file unchanged.
class ProfileFile {
public:
    // Loads `path`. A missing file or a device reads as empty; so does one that cannot be read
    // or is neither a regular file nor a device (a pipe is never waited for), which Save then
    // refuses to replace.
    explicit ProfileFile(std::string path);

    // The value of the first `key` in the first `section`, blanks around it trimmed and one
    // pair of enclosing quotes removed, cut to kProfileTextLimit bytes; `fallback` if absent.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // The value read by ParseProfileInteger; `fallback` if absent or not such a number.
    int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
    // An integer, non-zero being true.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Replaces the key's value where it stands; a new key goes after the last key of its
    // section, a new section at the end of the file. A line break or NUL ends the value.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Writes the number in decimal.
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // Writes "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Replaces the file with the lines held, CR LF after each, through a temporary file in the
    // same folder and a rename: on failure the old file stays as it was, and the message is
    // Message::CannotWrite (the path).
    Outcome Save() const;

    const std::string& Path() const { return m_path; }

private:
    struct Place {
        std::ptrdiff_t section = -1;   // index of the section line
        std::ptrdiff_t key = -1;       // index of the key line
        std::ptrdiff_t lastKey = -1;   // index of the section's last key line
    };
    Place Find(std::string_view section, std::string_view key) const;

    std::string m_path;
    std::vector<std::string> m_lines;
    int m_loadError = 0;  // errno of a failed load other than a missing file
};

}  // namespace korvane
