// The check's report, in the user's language through the converter's message catalogue.
#include "cli/CheckReport.h"

#include <utility>

#include "cli/Names.h"
#include "core/check/CheckRules.h"
#include "core/text/Utf8.h"

// Expands to its argument, so the marked text stays a plain literal that can initialise the
// constexpr arrays below. Nothing is translated here: the CheckTexts constructor passes each text
// to its translate function.
#define N_(text) text

namespace korvane::cli {

namespace {

// What each kind of finding asks the publisher to change (English, the catalogue's key).
const char* NoteText(CheckNote note) {
    // The switch has no default, so a compiler with switch warnings on can name a note that was
    // given no text. The return after it serves a value outside the enumerators.
    switch (note) {
        case CheckNote::SecondTable: return N_("a second table starts here after empty rows; put each table in a file of its own");
        case CheckNote::SpacerRow: return N_("empty rows split the table; remove them so that the data is one block");
        case CheckNote::SpacerColumn: return N_("this column is empty in every row; remove it");
        case CheckNote::BlockHeading:
            return N_("a row of one cell splits the data into blocks; put its text in a column of every row it heads");
        case CheckNote::TitleRow:
            return N_("a title above the header; move it to the file's name or its description and start with the header");
        case CheckNote::NoteRow: return N_("a note outside the data; move it to the table's description");
        case CheckNote::NoteInColumn: return N_("a note inside the data; put notes in a named column or in the description");
        case CheckNote::NamelessColumn: return N_("this column holds data but has no name; name it in the header");
        case CheckNote::SymbolName: return N_("the column's name is only a symbol; give it a name that says what it holds");
        case CheckNote::EdgeBlanks: return N_("blanks at the start or the end of the cell; remove them");
        case CheckNote::SpreadName: return N_("blanks spread the name out to line it up; write it without them");
        case CheckNote::BreakInCell: return N_("a line break inside the cell; write its text on one line");
        case CheckNote::PlatformCharacters:
            // The %s here, as in the other notes that have one, is filled by CheckReport::Message
            // with the finding's detail. A translation needs to keep it, or the detail is lost
            // from the report.
            return N_("characters that depend on the platform: %s; replace them, or keep them knowingly where a name needs one");
        case CheckNote::BlanksAndZeros:
            return N_("this number column has both empty cells and zeros; fill the empty cells or state what they mean");
        case CheckNote::BlanksAndDashes:
            return N_("this number column has both empty cells and dashes; state what each of them means");
        case CheckNote::BreakInRecord: return N_("a line break inside a record of the CSV; keep each record on one line");
        case CheckNote::ExtraFields:
            return N_("this row has more fields than the header; put a value that holds a comma in double quotes");
        case CheckNote::DecoratedNumber:
            return N_("a number with grouping commas, full-width digits, a currency sign, a unit or %; write the number alone");
        case CheckNote::NumberWithUnit:
            return N_("a unit or a note mark after the number; put the unit in the column's name and the note in the description");
        case CheckNote::TextInNumberColumn:
            return N_("text in a column of numbers; write a number, or leave the cell empty and state why");
        case CheckNote::LeftOut: return N_("left empty for the value above (%s); write the value in every row");
        case CheckNote::SeveralHeaderRows: return N_("the header takes more than one row; join it into one row of names");
        case CheckNote::SameName: return N_("the same name as column %s; give every column a name of its own");
        case CheckNote::HeaderNotFirst: return N_("the header is not the first line; remove the lines above it");
        case CheckNote::DataNotSecond: return N_("the data does not start on the line after the header");
        case CheckNote::StatisticalSymbol: return N_("the symbol %s in a number column; state its definition with the table");
        case CheckNote::EraWithoutYear: return N_("a Japanese era date without the Western year beside it; add the Western date");
        case CheckNote::MixedDates:
            return N_("dates are written in more than one way in this column; write them all one way, such as 2024-04-01");
        case CheckNote::Encoding: return N_("read as %s; state the file's character code with the data");
    }
    return "";
}

constexpr char kNotice[] = N_("notice: ");
constexpr char kCell[] = N_("\"%s\"");
// The first %s takes the number of findings held back, the second the column; Finish passes them
// in this order.
constexpr char kMore[] = N_("... and %s more of this kind in column %s");
constexpr char kSummary[] = N_("%s findings, %s notices");

// The code point at text[i] and its length, an invalid byte as U+FFFD of length 1.
Utf8Char At(std::string_view text, std::size_t i) {
    Utf8Char c = NextUtf8(reinterpret_cast<const unsigned char*>(text.data()), i, text.size());
    // The length of 1 matters as much as the replacement mark: ShownCellText and JsonText advance
    // by it, and with 0 they would stay at the same byte for ever.
    if (c.length == 0) return {0xFFFD, 1};
    return c;
}

}  // namespace

// Commas go in from the right, so an insertion never shifts a place still to be used: 1234567 has
// 7 digits, gets a comma at 4 and then at 1, and becomes 1,234,567. The loop stops before 0, so
// 123 gets no leading comma, and the sign is added last so that it is not counted as a digit.
std::string GroupedCount(std::int64_t count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), 1, ',');
    return count < 0 ? "-" + digits : digits;
}

// Makes text from the input fit to print on one line of a terminal. The limit counts characters
// read, not bytes or columns written: an escape such as \n counts as one though it prints as two.
std::string ShownCellText(std::string_view text, std::size_t characters) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Tested only while text remains, so a text of exactly `characters` characters is shown
        // whole, without the ellipsis.
        if (shown == characters) {
            out += "…";
            break;
        }
        const Utf8Char c = At(text, i);
        i += static_cast<std::size_t>(c.length);
        ++shown;
        if (c.cp == '\n') out += "\\n";
        else if (c.cp == '\t') out += "\\t";
        else if (c.cp < 0x20 || c.cp == 0x7F || (c.cp >= 0x80 && c.cp < 0xA0)) {
            // A control character would drive the terminal: shown as its number.
            static constexpr char kHex[] = "0123456789ABCDEF";
            // Two hex digits follow, high one first: the escape character 0x1B is written as \x1B.
            out += "\\x";
            if (c.cp >= 0x100) out += kHex[(c.cp >> 8) & 0xF];
            out += kHex[(c.cp >> 4) & 0xF];
            out += kHex[c.cp & 0xF];
        } else if (c.cp == 0x2028 || c.cp == 0x2029 || c.cp == 0x202E || c.cp == 0x202D || (c.cp >= 0x2066 && c.cp <= 0x2069)) {
            // Characters that break or reorder the line are shown by their code.
            out += "\\u";
            static constexpr char kHex[] = "0123456789ABCDEF";
            for (int s = 12; s >= 0; s -= 4) out += kHex[(c.cp >> s) & 0xF];
        } else {
            AppendUtf8(out, c.cp);
        }
    }
    return out;
}

// Escapes text for the inside of a JSON string; the caller writes the quotes around it. Invalid
// bytes come from At as U+FFFD, so the output is valid UTF-8 even where the input is not.
std::string JsonText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = At(text, i);
        i += static_cast<std::size_t>(c.length);
        switch (c.cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // JSON requires the escape only below 0x20. The delete character and the line
                // separators U+2028 and U+2029 are escaped too, so that a reader that takes those
                // separators as line ends still sees one object per line.
                if (c.cp < 0x20 || c.cp == 0x7F || c.cp == 0x2028 || c.cp == 0x2029) {
                    // Holds the backslash, the u, four digits and the closing null, 7 bytes in
                    // all; the largest code point that gets here is 0x2029, so four digits are
                    // enough.
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c.cp));
                    out += hex;
                } else {
                    AppendUtf8(out, c.cp);
                }
        }
    }
    return out;
}

CheckTexts::CheckTexts(Translate translate)
    : notice(translate(kNotice)), cell(translate(kCell)), more(translate(kMore)), summary(translate(kSummary)) {
    // Entry n of m_notes is the text of the note whose value is n, which needs the enumerators to
    // run from 0 without gaps. Encoding has to stay the last of them: a note added after it would
    // get no entry.
    for (int n = 0; n <= static_cast<int>(CheckNote::Encoding); ++n) m_notes.emplace_back(translate(NoteText(static_cast<CheckNote>(n))));
}

// The shown name is made from m_name, as `name` has been moved from by then, so m_name has to be
// declared before m_shownName. The stream is written to but not closed by the code here; Batch
// closes its scratch file once it has copied it out.
CheckReport::CheckReport(std::string name, CheckFormat format, const CheckTexts& texts, std::FILE* out)
    : m_name(std::move(name)), m_shownName(QuoteName(m_name)), m_format(format), m_texts(texts), m_out(out) {}

// The detail may carry text from the input and is not escaped here, so Add passes the result
// through JsonText or ShownCellText before writing it.
std::string CheckReport::Message(const CheckFinding& finding) const { return FillIn(m_texts.Note(finding.note), {finding.detail}); }

std::string CheckReport::Location(std::int64_t line, int column) const {
    std::string at = m_shownName;
    if (line > 0) at += ":" + std::to_string(line);
    if (line > 0 && column > 0) at += ":" + std::to_string(column);
    return at;
}

// Counts a finding and writes it at once, so a long report is not gathered in memory. The counting
// comes before the limit on shown findings, so the totals in Finish include those held back.
void CheckReport::Add(const CheckFinding& finding) {
    const std::string rule(RuleOf(finding.note));
    const bool notice = IsNotice(finding.note);
    ++(notice ? m_notices : m_faults);
    ++m_byRule[rule];
    if (m_format == CheckFormat::Json) {
        // A rule that FindCheckRule does not know is written with level 0.
        const CheckRule* published = FindCheckRule(rule);
        // One object on a line of its own for every finding, with no limit per kind. It takes the
        // name as given, not the quoted form meant for people, and an unknown line or column is
        // null rather than 0.
        std::string line = "{\"file\":\"" + JsonText(m_name) + "\",\"rule\":\"" + rule + "\",\"level\":" +
                           std::to_string(published ? published->level : 0) + ",\"line\":" +
                           (finding.line > 0 ? std::to_string(finding.line) : "null") + ",\"column\":" +
                           (finding.column > 0 ? std::to_string(finding.column) : "null") + ",\"text\":\"" +
                           JsonText(finding.text) + "\",\"notice\":" + (notice ? "true" : "false") + ",\"message\":\"" +
                           JsonText(Message(finding)) + "\"}\n";
        std::fputs(line.c_str(), m_out);
        return;
    }
    // Findings are limited per note and column, so a fault that fills one column does not hide the
    // same fault in another. A group seen for the first time starts with a count of 0.
    Group& group = m_groups[{static_cast<int>(finding.note), finding.column}];
    if (++group.count > kShownOfAKind) {
        // Remembers where the held back findings begin, for the line Finish writes about them. 0
        // stands for not set yet, so a finding without a line leaves the place to the next one.
        if (group.firstHidden == 0) group.firstHidden = finding.line;
        return;
    }
    std::string line = Location(finding.line, finding.column) + ": " + rule + ": ";
    if (notice) line += m_texts.notice;
    // The message goes through ShownCellText because its detail can hold control characters from
    // the input; the 400 leaves room for the whole sentence.
    line += ShownCellText(Message(finding), 400);
    // An empty text adds nothing, rather than a pair of empty quotes.
    if (!finding.text.empty()) line += " " + FillIn(m_texts.cell, {ShownCellText(finding.text)});
    line += '\n';
    std::fputs(line.c_str(), m_out);
}

// Writes what is known only after the last finding. Batch calls it once, after a conversion that
// succeeded, so the findings of an input that failed are printed without a summary.
void CheckReport::Finish() {
    std::string rules;
    for (const auto& [rule, count] : m_byRule) {
        if (!rules.empty()) rules += ", ";
        rules += rule + " " + GroupedCount(count);
    }
    if (m_format == CheckFormat::Json) {
        // The "summary" member tells this object from those of the findings. Its counts are
        // written without grouping commas, which a JSON number cannot hold.
        std::string line = "{\"file\":\"" + JsonText(m_name) + "\",\"summary\":true,\"findings\":" + std::to_string(m_faults) +
                           ",\"notices\":" + std::to_string(m_notices) + ",\"rules\":{";
        bool first = true;
        for (const auto& [rule, count] : m_byRule) {
            // The comma goes before each member but the first, so no trailing comma is left, and
            // an input without findings gives an empty object.
            line += (first ? "\"" : ",\"") + rule + "\":" + std::to_string(count);
            first = false;
        }
        line += "}}\n";
        std::fputs(line.c_str(), m_out);
        return;
    }
    for (const auto& [key, group] : m_groups) {
        // A group exactly at the limit was shown in full and needs no line.
        if (group.count <= kShownOfAKind) continue;
        const CheckNote note = static_cast<CheckNote>(key.first);
        // The count went on rising past the limit in Add, so the difference is the number held
        // back. The location is that of the first of them, where the reader can go on looking.
        const std::string line = Location(group.firstHidden, key.second) + ": " + std::string(RuleOf(note)) + ": " +
                                 FillIn(m_texts.more, {GroupedCount(group.count - kShownOfAKind), std::to_string(key.second)}) +
                                 "\n";
        std::fputs(line.c_str(), m_out);
    }
    // Written even when nothing was found, so each finished input has a closing line; the rules in
    // parentheses follow only when there are some.
    std::string line = m_shownName + ": " + FillIn(m_texts.summary, {GroupedCount(m_faults), GroupedCount(m_notices)});
    if (!rules.empty()) line += " (" + rules + ")";
    line += '\n';
    std::fputs(line.c_str(), m_out);
}

}  // namespace korvane::cli
