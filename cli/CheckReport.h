// The report of the machine-readability check of one input: as compilers write their messages
// (name:line:column: rule: message), or one JSON object a line, and a summary per input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/check/TableCheck.h"

namespace korvane::cli {

enum class CheckFormat { Text, Json };

// How findings of one kind in one column are shown in text: the first kShownOfAKind, then a line
// that counts the rest.
inline constexpr int kShownOfAKind = 5;

// The report's texts in the user's language, translated once, before any input is read (so that
// a conversion runs in the C locale): `translate` gives a text from its English, the catalogue's
// key.
class CheckTexts {
public:
    using Translate = const char* (*)(const char*);
    explicit CheckTexts(Translate translate);
    const std::string& Note(CheckNote note) const { return m_notes[static_cast<std::size_t>(note)]; }
    std::string notice, cell, more, summary;

private:
    std::vector<std::string> m_notes;
};

// Renders the findings of one input to `out`, each as it comes; `name` is the input as the user
// named it.
class CheckReport {
public:
    CheckReport(std::string name, CheckFormat format, const CheckTexts& texts, std::FILE* out);

    void Add(const CheckFinding& finding);
    // Ends the report: the counts of what was grouped, and the summary line.
    void Finish();
    // Whether a finding (not a notice) was reported.
    bool Found() const { return m_faults > 0; }

private:
    struct Group {
        int count = 0;
        std::int64_t firstHidden = 0;
    };
    std::string Message(const CheckFinding& finding) const;
    std::string Location(std::int64_t line, int column) const;

    std::string m_name;
    std::string m_shownName;  // the name with its control bytes quoted, for a terminal
    CheckFormat m_format;
    const CheckTexts& m_texts;
    std::FILE* m_out;
    std::map<std::pair<int, int>, Group> m_groups;  // (note, column)
    std::map<std::string, std::int64_t> m_byRule;
    std::int64_t m_faults = 0;
    std::int64_t m_notices = 0;
};

// `text` for one line of a terminal: control characters as \n, \t, \xNN, at most `characters`
// characters (then "…"); bytes of no UTF-8 character as U+FFFD.
std::string ShownCellText(std::string_view text, std::size_t characters = 40);

// `text` as a JSON string's content (quotes, backslashes and control characters escaped; bytes of
// no UTF-8 character as U+FFFD).
std::string JsonText(std::string_view text);

// A count with grouping commas: 1,204.
std::string GroupedCount(std::int64_t count);

}  // namespace korvane::cli
