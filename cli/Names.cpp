#include "cli/Names.h"

#include <algorithm>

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

}  // namespace korvane::cli
