#include "cli/Names.h"

#include <algorithm>

#include "core/text/Cp932.h"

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

std::string MessageForTerminal(std::string_view message, const std::vector<std::string>& names) {
    // Where each name stands in the message, as the core wrote it (through the code page).
    struct Place {
        std::size_t at, length;
        const std::string* name;
    };
    std::vector<Place> places;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        const std::string coded = Sjis(name);
        const std::size_t at = message.find(coded);
        if (at == std::string_view::npos) continue;
        const bool overlaps = std::any_of(places.begin(), places.end(), [&](const Place& p) {
            return at < p.at + p.length && p.at < at + coded.size();
        });
        if (!overlaps) places.push_back({at, coded.size(), &name});
    }
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
    std::string out;
    std::size_t from = 0;
    for (const Place& p : places) {
        out += SjisToUtf8(message.substr(from, p.at - from));
        out += QuoteName(*p.name);
        from = p.at + p.length;
    }
    out += SjisToUtf8(message.substr(from));
    return out;
}

std::string InputFailureLine(const std::string& input, const std::string& output, const Outcome& outcome) {
    std::string text = MessageForTerminal(outcome.message, {outcome.path, input, output});
    const std::string name = QuoteName(input);
    if (outcome.failure == Failure::Split && text.starts_with(name)) return text;
    return name + ": " + text;
}

std::string InputNoticeLine(const std::string& input, std::string_view notice) {
    return QuoteName(input) + ": " + std::string(notice);
}

}  // namespace korvane::cli
