#include "core/page/Html5Writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/io/Processors.h"
#include "core/page/DateText.h"
#include "core/page/NumberText.h"
#include "core/text/Blanks.h"
#include "core/text/Utf8.h"
#include "core/text/kernels/ByteRuns.h"
#include "core/text/kernels/Utf8Lanes.h"

namespace korvane {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A colour as the format dialog writes it, or `fallback`: anything else could end the style
// block or add rules of its own.
std::string_view Color(std::string_view value, std::string_view fallback) {
    if (value.size() != 7 || value[0] != '#') return fallback;
    for (char c : value.substr(1)) {
        if (!IsHexDigit(c)) return fallback;
    }
    return value;
}

// A size of 0 to 30 as the format dialog keeps it ("07" stays as written), in pixels; anything
// else is `fallback`.
int Size(std::string_view value, int fallback) {
    if (value.empty() || value.size() > 3) return fallback;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return fallback;
        n = n * 10 + (c - '0');
    }
    return n <= 30 ? n : fallback;
}

// What a document may not hold, even as a reference: controls and noncharacters.
bool Forbidden(char32_t c) {
    if (c < 0x20) return c != '\t' && c != '\n' && c != '\f' && c != '\r';
    if (c >= 0x7F && c <= 0x9F) return true;
    if (c >= 0xFDD0 && c <= 0xFDEF) return true;
    return (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

namespace {

// `color` (#RRGGBB) with its lightness inverted and its hue and saturation kept: the same look
// for a dark screen.
std::string Inverted(std::string_view color) {
    const auto channel = [&](std::size_t at) {
        const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        return (digit(color[at]) * 16 + digit(color[at + 1])) / 255.0;
    };
    const double r = channel(1), g = channel(3), b = channel(5);
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    const double lightness = (high + low) / 2;
    // Lightness l becomes 1 - l. With the hue and the saturation kept, the chroma (which depends
    // on |2l - 1|) is kept too, so each channel moves by the same amount: c' = c + (1 - 2l).
    double shifted[3] = {r, g, b};
    const double delta = 1 - 2 * lightness;
    for (double& c : shifted) c = std::clamp(c + delta, 0.0, 1.0);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "#";
    for (double c : shifted) {
        const int v = static_cast<int>(c * 255 + 0.5);
        out += kHex[v >> 4];
        out += kHex[v & 15];
    }
    return out;
}

}  // namespace

std::string Html5StyleSheet(const TableFormat& format, Html5SheetKind kind) {
    const TableFormat d = TableFormat::Defaults();
    const std::string light(Color(format.LightBorderColor, d.LightBorderColor));
    const std::string dark(Color(format.DarkBorderColor, d.DarkBorderColor));
    const std::string tableBg(Color(format.TableBgColor, d.TableBgColor));
    const std::string pageBg(Color(format.PageBgColor, d.PageBgColor));
    const int border = Size(format.BorderSize, 1);
    // The bevel: light above and to the left, dark below and to the right.
    const auto bevelOf = [](const std::string& l, const std::string& k) {
        return "border-color: " + l + " " + k + " " + k + " " + l + ";";
    };
    const std::string bevel = "border-style: solid; " + bevelOf(light, dark);
    const char* place = format.TableAlign == TableAlignment::Right  ? "margin-left: auto; margin-right: 0;"
                        : format.TableAlign == TableAlignment::Left ? "margin-left: 0; margin-right: auto;"
                                                                    : "margin-left: auto; margin-right: auto;";
    const std::string table = "table." + std::string(kHtml5TableClass);
    const std::string cells = table + " > * > tr > th, " + table + " > * > tr > td";
    std::string css;
    if (kind.page) css += "body { background-color: " + pageBg + "; }\n";
    // The box the table scrolls in, sideways on a narrow screen and down under its head; it is
    // focusable, so that the keyboard scrolls it too.
    css += ".kv-scroll { overflow: auto; max-height: 100vh; max-width: 100%; }\n";
    css += table + " { " + place + " background-color: " + tableBg + "; border-width: " + std::to_string(border) +
           "px; " + bevel + " border-spacing: " + std::to_string(Size(format.CellSpacing, 1)) + "px; border-collapse: " +
           (format.CollapseBorders ? "collapse" : "separate") + "; }\n";
    // A table with a border draws one pixel around each cell, as a bordered table always has.
    // A line of Japanese breaks between words, not between any two characters, so that a
    // narrow screen scrolls the table rather than stacking a name a character a line.
    css += cells + " { border-width: " + (border > 0 ? "1" : "0") + "px; " + bevel + " padding: " +
           std::to_string(Size(format.CellPadding, 1)) + "px; text-align: left; word-break: keep-all; }\n";
    // Numbers line up in their column: right-aligned, with figures of one width.
    css += table + " > * > tr > ." + std::string(kHtml5NumberClass) +
           " { text-align: right; font-variant-numeric: tabular-nums; }\n";
    // A code, a postal code, a telephone number or a date is never broken across lines.
    css += table + " > * > tr > ." + std::string(kHtml5CodeClass) + ", " + table + " time { white-space: nowrap; }\n";
    css += table + " > caption > .kv-title, " + table + " > thead > tr > th > .kv-unit { display: block; }\n";
    css += table + " > thead > tr > th > .kv-unit { font-weight: normal; }\n";
    css += table + " > tfoot > tr > td { word-break: normal; }\n";
    // The head stays in view while the rows scroll under it, so it needs a background of its own;
    // so does a row's head, which stays in view when the table scrolls sideways.
    css += table + " > thead { position: sticky; top: 0; z-index: 1; }\n";
    css += table + " > thead > tr > th, " + table + " > tbody > tr > th { background-color: " + tableBg + "; }\n";
    css += table + " > tbody > tr > th, " + table + " > thead > tr > .kv-corner { position: sticky; left: 0; }\n";
    css += table + " > thead > tr > .kv-corner { background-color: " + tableBg + "; z-index: 1; }\n";
    if (kind.dark) {
        const std::string darkLight = Inverted(light), darkDark = Inverted(dark), darkTable = Inverted(tableBg);
        css += "@media screen and (prefers-color-scheme: dark) {\n";
        if (kind.page) css += "  body { background-color: " + Inverted(pageBg) + "; color: #FFFFFF; }\n";
        css += "  " + table + " { background-color: " + darkTable + "; color: #FFFFFF; " + bevelOf(darkLight, darkDark) + " }\n";
        css += "  " + cells + " { " + bevelOf(darkLight, darkDark) + " }\n";
        css += "  " + table + " > thead > tr > th, " + table + " > tbody > tr > th, " + table +
               " > thead > tr > .kv-corner { background-color: " + darkTable + "; }\n";
        css += "}\n";
    }
    // On paper the browser repeats the head on each page itself; a row stays on one page.
    css += "@media print {\n";
    css += "  .kv-scroll { overflow: visible; max-height: none; }\n";
    css += "  " + table + " > thead, " + table + " > tbody > tr > th, " + table +
           " > thead > tr > .kv-corner { position: static; }\n";
    css += "  " + table + " > * > tr { break-inside: avoid; }\n";
    css += "}\n";
    return css;
}

namespace {

// The title a page shows: the one given, or "表" for one of no text (none, or blanks only: a
// file name such as " .csv" gives that).
std::string_view ShownTitle(const Html5Options& options) {
    return TrimBlanks(options.title).empty() ? std::string_view("表") : std::string_view(options.title);
}

// What each byte of a cell's text asks of the writer.
enum ByteRole : unsigned char { kPlain, kMarkup, kLineFeed, kReturn, kControl, kKanaKanji, kOtherLead };

constexpr std::array<unsigned char, 256> MakeByteRoles() {
    std::array<unsigned char, 256> roles{};
    for (int b = 0; b < 256; ++b) {
        unsigned char role = kPlain;
        if (b == '&' || b == '<' || b == '>' || b == '"') role = kMarkup;
        else if (b == '\n') role = kLineFeed;
        else if (b == '\r') role = kReturn;
        else if ((b < 0x20 && b != '\t' && b != '\f') || b == 0x7F) role = kControl;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE) role = kKanaKanji;
        else if (b >= 0x80) role = kOtherLead;
        roles[static_cast<std::size_t>(b)] = role;
    }
    return roles;
}

constexpr std::array<unsigned char, 256> kByteRoles = MakeByteRoles();

}  // namespace

void AppendHtml5Text(std::string& out, std::string_view text, bool raw) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t from = 0;  // the start of bytes not yet copied
    bool lastTried = false;  // the last bytes were looked at in one block
    for (std::size_t i = 0; i < n;) {
        // Plain text of Japanese and ASCII goes as it is, sixteen bytes at a time (the two bytes
        // before are read too; at the start of the text, blanks stand in for them). The last
        // character passed may go on past the last sixteen bytes, unproven: the loop below starts
        // again at its first byte (which is no more than three bytes back).
        if (i + 16 <= n && (i >= 2 ? kernels::PlainLanes(p + i, raw) : kernels::PlainLanesAlone(p + i, 16, raw))) {
            i += 16;
            while (i + 16 <= n && kernels::PlainLanes(p + i, raw)) i += 16;
            do --i;
            while ((p[i] & 0xC0) == 0x80);
        }
        // Fewer than sixteen bytes left (a short cell whole, most cells of a table): they are
        // looked at once in a block of their own, and else byte by byte below.
        if (!lastTried && n - i < 16) {
            lastTried = true;
            if (kernels::PlainLanesAlone(p + i, n - i, raw)) break;
        }
        // Printable ASCII that is not markup goes as it is, eight bytes at a time.
        i = kernels::PrintableAsciiWords(p, i, n, raw);
        if (i >= n) break;
        const unsigned char b = p[i];
        const char* replacement = nullptr;
        std::size_t length = 1;
        switch (kByteRoles[b]) {
            case kPlain:
                break;
            case kMarkup:
                if (!raw) replacement = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : "&quot;";
                break;
            case kLineFeed:
                replacement = "<br>";
                break;
            case kReturn:
                replacement = "<br>";
                if (i + 1 < n && p[i + 1] == '\n') length = 2;
                break;
            case kControl:
                replacement = "\xEF\xBF\xBD";
                break;
            case kKanaKanji:
                // Three bytes of U+1000 to U+CFFF or U+E000 to U+EFFF (kana and kanji among
                // them): valid, and neither a control nor a noncharacter. A run of them is
                // passed over here.
                if (i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
                    i += 3;
                    while (i + 2 < n && kByteRoles[p[i]] == kKanaKanji && (p[i + 1] & 0xC0) == 0x80 &&
                           (p[i + 2] & 0xC0) == 0x80)
                        i += 3;
                    continue;
                }
                [[fallthrough]];
            default: {
                const Utf8Char c = NextUtf8(p, i, n);
                if (c.length == 0 || Forbidden(c.cp)) replacement = "\xEF\xBF\xBD";
                if (c.length != 0) length = static_cast<std::size_t>(c.length);
                break;
            }
        }
        if (replacement != nullptr) {
            out.append(text.substr(from, i - from));
            out.append(replacement);
            from = i + length;
        }
        i += length;
    }
    out.append(text.substr(from));
}

Html5DocumentWriter::Html5DocumentWriter(const TableFormat& format, const Html5Options& options, ByteSink& out)
    : m_format(format), m_options(options), m_out(out) {
    m_leading = options.layout;
}

namespace {

// Appends `text` as the value of an attribute in double quotes: as text, line breaks as spaces.
void AppendHtml5Attribute(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t stop = std::min(text.find_first_of("\r\n"), text.size());
        AppendHtml5Text(out, text.substr(0, stop), false);
        if (stop == text.size()) break;
        out += ' ';
        text.remove_prefix(text.compare(stop, 2, "\r\n") == 0 ? stop + 2 : stop + 1);
    }
}

// A block's bytes, written as a ByteSink is.
struct StringOut {
    std::string& out;
    void Put(std::string_view bytes) { out.append(bytes); }
    template <class Write>
    void PutWith(Write&& write) {
        write(out);
    }
};

// Writes one cell: `open`, the text (a slice at a time when it is long), `close`.
template <class Sink>
[[gnu::always_inline]] inline void WriteCell(Sink& sink, std::string_view open, std::string_view text, std::string_view close,
                                             bool raw) {
    // A long cell goes out a slice at a time, so that writing it takes no copy of its size. A
    // slice ends before the start of a character and never between CR and LF, which make one <br>.
    constexpr std::size_t kSlice = 1 << 16;
    if (text.size() <= kSlice) {
        sink.PutWith([&](std::string& out) {
            out.append(open);
            AppendHtml5Text(out, text, raw);
            out.append(close);
        });
        return;
    }
    sink.Put(open);
    while (!text.empty()) {
        std::size_t end = text.size();
        if (end > kSlice) {
            end = kSlice;
            while (end > 1 && ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 || text[end - 1] == '\r')) --end;
        }
        const std::string_view slice = text.substr(0, end);
        sink.PutWith([&](std::string& out) { AppendHtml5Text(out, slice, raw); });
        text.remove_prefix(end);
    }
    sink.Put(close);
}

}  // namespace

namespace {

template <class Out>
void WriteBodyCellTo(Out& out, const Html5BodyRules& rules, int column, std::string_view text, std::string& yen) {
    constexpr std::string_view numberCell = "<td class=\"kv-num\">";
    constexpr std::string_view codeCell = "<td class=\"kv-code\">";
    static_assert(numberCell.substr(11, kHtml5NumberClass.size()) == kHtml5NumberClass &&
                  numberCell.size() == 13 + kHtml5NumberClass.size());
    static_assert(codeCell.substr(11, kHtml5CodeClass.size()) == kHtml5CodeClass &&
                  codeCell.size() == 13 + kHtml5CodeClass.size());
    if (text.empty()) {
        if (column == rules.rowHeadColumn) out.Put("<th scope=\"row\"></th>");
        else out.Put("<td></td>");
        return;
    }
    const bool rowHeadCell = column == rules.rowHeadColumn;
    // Most cells of a table are numbers, and a number holds no backslash and is no date.
    if (!rowHeadCell && ReadsAsNumber(text)) {
        WriteCell(out, numberCell, text, "</td>", rules.raw);
        return;
    }
    if (rules.yenBackslash && text.size() <= 128 && BackslashAsYen(text, yen)) text = yen;
    const CellText kind = ClassifyCellText(text);
    const bool number = kind == CellText::Number || (rules.NumberColumn(column) && FitsNumberColumn(kind));
    // A date is a code or other text by its kind; it is given to machines in a <time> element.
    CalendarDate day;
    const bool date = (kind == CellText::Code || kind == CellText::Other) && ReadsAsDate(text, day);
    const bool rowHead = column == rules.rowHeadColumn;
    std::string_view open, close;
    if (rowHead) {
        open = number ? "<th scope=\"row\" class=\"kv-num\">" : kind == CellText::Code && !date ? "<th scope=\"row\" class=\"kv-code\">"
                                                                                    : "<th scope=\"row\">";
        close = "</th>";
    } else {
        // A date written as digits and hyphens (2024-04-01) is a date, not a code.
        open = number ? numberCell : kind == CellText::Code && !date ? codeCell : std::string_view("<td>");
        close = "</td>";
    }
    if (!date) {
        WriteCell(out, open, text, close, rules.raw);
        return;
    }
    std::string dateOpen(open);
    dateOpen += "<time datetime=\"";
    AppendIsoDate(dateOpen, day);
    dateOpen += "\">";
    WriteCell(out, dateOpen, text, rowHead ? std::string_view("</time></th>") : std::string_view("</time></td>"), rules.raw);
}

}  // namespace

int DefaultHtml5Workers() {
    // Beside the thread that splits the rows and the one that reads ahead: what is left, up to
    // the few that keep up with them, each taking a stack and two blocks of about 1 MB.
    return ThreadsThatFit(std::clamp(UsableProcessors() - 2, 0, 3), std::size_t{12} << 20);
}

void Html5DocumentWriter::Head() {
    SetRules();
    std::string head;
    if (!m_options.fragment) {
        head += "<!DOCTYPE html>\n<html lang=\"";
        AppendHtml5Text(head, m_options.lang, false);
        head += "\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
        // A title is one line: a line break in it (a file name may hold one too) is a space there,
        // where <br> would be shown as its text.
        std::string title(ShownTitle(m_options));
        for (std::size_t at = 0; (at = title.find_first_of("\r\n", at)) != std::string::npos; ++at)
            title.replace(at, title.compare(at, 2, "\r\n") == 0 ? 2 : 1, 1, ' ');
        AppendHtml5Text(head, title, false);
        head += "</title>\n<style>\n";
        head += Html5StyleSheet(m_format, {.page = true, .dark = m_options.dark});
        // The table is the page's main content, so that a screen reader can go straight to it.
        head += "</style>\n</head>\n<body>\n<main>\n";
    }
    Emit(head);
    // With the layout, the table opens once its first rows have told its caption.
    if (!m_options.layout) OpenTable({});
}

void Html5DocumentWriter::OpenTable(const std::vector<std::string>& titles) {
    std::string head;
    if (m_options.layout) {
        // Title rows are the caption, or, when the caption is given, the lines above the table.
        std::string label;
        if (!m_options.caption.empty()) {
            for (const std::string& title : titles) {
                head += "<p class=\"kv-title\">";
                AppendHtml5Text(head, title, m_options.raw);
                head += "</p>\n";
            }
            label = m_options.caption;
        } else {
            for (const std::string& title : titles) {
                if (!label.empty()) label += ' ';
                label += title;
            }
        }
        if (label.empty()) label = ShownTitle(m_options);
        // The scrolling box is a region named as the table is, and takes the keyboard's focus.
        head += "<div class=\"kv-scroll\" role=\"region\" tabindex=\"0\" aria-label=\"";
        AppendHtml5Attribute(head, label);
        head += "\">\n";
    }
    head += "<table class=\"";
    head += kHtml5TableClass;
    head += "\">\n";
    if (!m_options.caption.empty()) {
        head += "<caption>";
        AppendHtml5Text(head, m_options.caption, false);
        head += "</caption>\n";
    } else if (!titles.empty()) {
        head += "<caption>";
        for (const std::string& title : titles) {
            head += "<span class=\"kv-title\">";
            AppendHtml5Text(head, title, m_options.raw);
            head += "</span>";
        }
        head += "</caption>\n";
    }
    Emit(head);
}

void Html5DocumentWriter::Analyse() {
    m_leading = false;
    std::vector<std::vector<std::string>> lead;
    lead.swap(m_lead);
    m_leadBytes = 0;
    if (m_shown.end < 0) {
        // The columns shown: those filled in the first rows. A later row that fills another has
        // the page written again (see ShowedAll).
        m_shown = m_seen.end < 0 ? Html5Columns{0, 0} : m_seen;
    }
    const int first = m_shown.first, end = m_shown.end, width = end - first;
    const LeadLayout layout = FindLeadLayout(lead, first, end, m_options.headerRows, m_options.header);
    // The number columns, from the body rows held (the titles and the head are above them).
    {
        std::vector<ColumnTally> tallies;
        for (std::size_t r = static_cast<std::size_t>(layout.headStart + layout.headerRows); r < lead.size(); ++r) {
            const auto& row = lead[r];
            if (tallies.size() < row.size()) tallies.resize(row.size());
            for (std::size_t c = 0; c < row.size(); ++c) tallies[c].Add(ClassifyCellText(AsWritten(row[c])));
        }
        m_numberColumns.assign(tallies.size(), false);
        for (std::size_t c = 0; c < tallies.size(); ++c) m_numberColumns[c] = tallies[c].NumberColumn();
    }
    SetRules();
    std::vector<std::string> titles;
    for (int r : layout.titles) {
        for (int c = first; c < end && c < static_cast<int>(lead[static_cast<std::size_t>(r)].size()); ++c) {
            const std::string& cell = lead[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            if (!cell.empty()) titles.emplace_back(AsWritten(cell));
        }
    }
    OpenTable(titles);
    if (layout.headerRows > 0 && width > kLayoutColumns) {
        // Too wide to work out spans for: each row of the head as it is, a cell at a time.
        Emit("<thead>\n");
        for (int r = layout.headStart; r < layout.headStart + layout.headerRows; ++r) {
            const auto& row = lead[static_cast<std::size_t>(r)];
            Emit("<tr>");
            for (int c = first; c < end; ++c)
                HeadCellAsItIs(c, c < static_cast<int>(row.size()) ? std::string_view(row[static_cast<std::size_t>(c)]) : "");
            Emit("</tr>\n");
        }
        Emit("</thead>\n");
    } else if (layout.headerRows > 0) {
        std::vector<std::vector<std::string_view>> rows;
        for (int r = layout.headStart; r < layout.headStart + layout.headerRows; ++r) {
            const auto& row = lead[static_cast<std::size_t>(r)];
            std::vector<std::string_view> cut(static_cast<std::size_t>(width));
            for (int c = first; c < end && c < static_cast<int>(row.size()); ++c)
                cut[static_cast<std::size_t>(c - first)] = row[static_cast<std::size_t>(c)];
            rows.push_back(std::move(cut));
        }
        std::vector<std::vector<HeadCell>> head;
        if (layout.unitsRow) {
            const std::vector<std::string_view> units = rows.back();
            rows.pop_back();
            head = BuildHead(rows, units);
            if (head.empty()) rows.push_back(units);
        }
        if (head.empty()) head = BuildHead(rows, {});
        std::string out = "<thead>\n";
        for (const auto& row : head) {
            out += "<tr>";
            for (const HeadCell& cell : row) {
                // Over the rows' heads, the head's first cells stay in view sideways with them.
                const bool corner = m_options.rowHeader && cell.column == 0;
                // A blank of the head (a corner over the rows' names) heads nothing.
                if (cell.text.empty() && cell.unit.empty()) {
                    out += corner ? "<td class=\"kv-corner\"></td>" : "<td></td>";
                    continue;
                }
                out += "<th";
                bool numbers = !corner;
                for (int c = 0; c < cell.colspan && numbers; ++c) numbers = NumberColumn(first + cell.column + c);
                if (corner) out += " class=\"kv-corner\"";
                else if (numbers) out += " class=\"kv-num\"";
                if (cell.colspan > 1) out += " colspan=\"" + std::to_string(cell.colspan) + "\"";
                if (cell.rowspan > 1) out += " rowspan=\"" + std::to_string(cell.rowspan) + "\"";
                out += cell.colspan > 1 ? " scope=\"colgroup\"" : " scope=\"col\"";
                if (!cell.name.empty()) {
                    // The column's full name, the heads above it joined, for a screen reader to
                    // tell with each of its cells.
                    out += " aria-label=\"";
                    AppendHtml5Attribute(out, cell.name + cell.unit);
                    out += "\"";
                }
                out += ">";
                AppendHtml5Text(out, AsWritten(cell.text), m_options.raw);
                if (!cell.unit.empty()) {
                    out += "<span class=\"kv-unit\">";
                    AppendHtml5Text(out, AsWritten(cell.unit), m_options.raw);
                    out += "</span>";
                }
                out += "</th>";
            }
            out += "</tr>\n";
        }
        out += "</thead>\n";
        Emit(out);
    }
    for (std::size_t r = static_cast<std::size_t>(layout.headStart + layout.headerRows); r < lead.size(); ++r) {
        BodyBegin();
        for (std::size_t c = 0; c < lead[r].size(); ++c) BodyCell(static_cast<int>(c), lead[r][c]);
        BodyEnd();
    }
}

void Html5DocumentWriter::BeginRow() {
    m_column = 0;
    m_rowBlanks = 0;
    if (m_options.layout) {
        if (m_leading) m_lead.emplace_back();
        else BodyBegin();
        return;
    }
    m_inHead = m_options.header && m_rows == 0;
    if (m_inHead) {
        Emit("<thead>\n");
    } else if (!m_bodyOpen) {
        Emit("<tbody>\n");
        m_bodyOpen = true;
    }
    Emit("<tr>");
    ++m_rows;
}

void Html5DocumentWriter::Cell(std::string_view text) {
    const int column = m_column++;
    if (!m_options.layout) {
        if (m_inHead) WriteCell(Direct(), "<th scope=\"col\">", AsWritten(text), "</th>", m_options.raw);
        else WriteBodyCell(column, text);
        return;
    }
    if (!text.empty()) {
        m_seen.first = std::min(m_seen.first, column);
        m_seen.end = std::max(m_seen.end, column + 1);
    }
    if (!m_leading) {
        if (m_inHead) HeadCellAsItIs(column, text);
        else BodyCell(column, text);
        return;
    }
    // Blanks that open a row are counted, not held, until a filled cell follows them: a blank
    // row costs nothing however wide it is.
    std::vector<std::string>& row = m_lead.back();
    if (text.empty() && row.empty()) {
        ++m_rowBlanks;
        return;
    }
    // A held cell costs its string, empty or not.
    constexpr std::size_t kCell = sizeof(std::string);
    if (m_rowBlanks > 0) {
        if (m_leadBytes + m_rowBlanks * kCell >= kLeadBytes) {
            LeadRowTooLong(column, text);
            return;
        }
        row.resize(m_rowBlanks);
        m_leadBytes += m_rowBlanks * kCell;
        m_rowBlanks = 0;
    }
    row.emplace_back(text);
    m_leadBytes += text.size() + kCell;
    if (m_leadBytes >= kLeadBytes) LeadRowTooLong(-1, {});
}

void Html5DocumentWriter::LeadRowTooLong(int column, std::string_view text) {
    // A row too long to hold: the layout is found from the rows before it, and this one is the
    // head when it is the first and a head is asked for, else the body's.
    std::vector<std::string> row = std::move(m_lead.back());
    m_lead.pop_back();
    const std::size_t blanks = m_rowBlanks;
    m_rowBlanks = 0;
    const bool head = m_lead.empty() && (m_options.headerRows > 0 || (m_options.headerRows < 0 && m_options.header));
    Analyse();
    if (head) {
        Emit("<thead>\n<tr>");
        m_inHead = true;
    } else {
        BodyBegin();
    }
    const auto put = [&](int c, std::string_view cell) { head ? HeadCellAsItIs(c, cell) : BodyCell(c, cell); };
    int c = 0;
    for (; c < static_cast<int>(blanks); ++c) put(c, {});
    for (const std::string& cell : row) put(c++, cell);
    if (column >= 0) put(column, text);
}

void Html5DocumentWriter::EndRow() {
    if (!m_options.layout) {
        Emit("</tr>\n");
        if (m_inHead) Emit("</thead>\n");
        m_inHead = false;
        return;
    }
    if (m_inHead) {
        Emit("</tr>\n</thead>\n");
        m_inHead = false;
        return;
    }
    if (!m_leading) {
        BodyEnd();
        return;
    }
    // Blank rows above the table are dropped.
    const auto& row = m_lead.back();
    if (m_lead.size() == 1 && std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); })) {
        m_lead.clear();
        return;
    }
    if (static_cast<int>(m_lead.size()) >= kLeadRows || m_leadBytes >= kLeadBytes) Analyse();
}

void Html5DocumentWriter::HeadCellAsItIs(int column, std::string_view text) {
    if (column < m_shown.first || column >= m_shown.end) return;
    if (text.empty()) Emit("<td></td>");
    else WriteCell(Direct(), NumberColumn(column) ? "<th scope=\"col\" class=\"kv-num\">" : "<th scope=\"col\">", AsWritten(text),
                   "</th>", m_options.raw);
}

bool Html5DocumentWriter::NumberColumn(int column) const {
    return column >= 0 && static_cast<std::size_t>(column) < m_numberColumns.size() && m_numberColumns[column];
}

std::string_view Html5DocumentWriter::AsWritten(std::string_view text) {
    // Excel's yen sign in Shift_JIS text: the cell is written with ¥, as its UTF-8 export has it.
    // A number is short: a long cell is not looked at.
    if (m_options.yenBackslash && text.size() <= 128 && BackslashAsYen(text, m_yen)) return m_yen;
    return text;
}

void Html5DocumentWriter::WriteBodyCell(int column, std::string_view text) {
    if (m_blocks) {
        // A huge cell is written as it is rather than copied into a block.
        if (text.size() <= kBlockCellBytes) {
            m_blocks->Item(column, text);
            return;
        }
        m_blocks->Drain();
    } else if (m_bodyBytes < m_workers.after) {
        m_bodyBytes += text.size() + 16;
    } else if (m_workers.workers != 0) {
        StartWorkers();
        if (m_blocks) {
            WriteBodyCell(column, text);
            return;
        }
    }
    WriteBodyCellTo(m_out, m_rules, column, text, m_yen);
}

void Html5DocumentWriter::StartWorkers() {
    const int workers = m_workers.workers >= 0 ? m_workers.workers : DefaultHtml5Workers();
    m_workers.workers = 0;  // tried once
    if (workers <= 0) return;
    OrderedBlocks::Render render = [rules = m_rules](const RecordedBlock& block, std::string& out) {
        StringOut to{out};
        std::string yen;
        block.Replay([&](std::string_view bytes) { out.append(bytes); },
                     [&](int column, std::string_view text) { WriteBodyCellTo(to, rules, column, text, yen); });
    };
    m_blocks = std::make_unique<OrderedBlocks>(
        m_out, std::move(render), OrderedBlocks::Sizes{workers, m_workers.blockCells, m_workers.blockBytes});
    if (!m_blocks->Running()) m_blocks.reset();
}

void Html5DocumentWriter::Emit(std::string_view bytes) {
    if (m_blocks) m_blocks->Bytes(bytes);
    else m_out.Put(bytes);
}

ByteSink& Html5DocumentWriter::Direct() {
    if (m_blocks) m_blocks->Drain();
    return m_out;
}

void Html5DocumentWriter::SetRules() {
    m_rules.raw = m_options.raw;
    m_rules.yenBackslash = m_options.yenBackslash;
    m_rules.rowHeadColumn = !m_options.rowHeader ? -1 : m_options.layout ? m_shown.first : 0;
    m_rules.numberColumns = m_numberColumns;
}

void Html5DocumentWriter::BodyBegin() {
    m_state = RowState::Undecided;
    m_cellsOut = 0;
}

void Html5DocumentWriter::OpenBodyRow() {
    FlushHeld();
    if (!m_bodyOpen) {
        Emit("<tbody>\n");
        m_bodyOpen = true;
    }
    for (; m_blankRun > 0; --m_blankRun) {
        Emit("<tr>");
        for (int c = m_shown.first; c < m_shown.end; ++c) WriteBodyCell(c, {});
        Emit("</tr>\n");
    }
    Emit("<tr>");
}

void Html5DocumentWriter::BodyCell(int column, std::string_view text) {
    if (column < m_shown.first || column >= m_shown.end) return;
    switch (m_state) {
        case RowState::Open:
            WriteBodyCell(column, text);
            ++m_cellsOut;
            return;
        case RowState::Undecided:
            // Blanks before the first filled cell are written once the row is known.
            if (text.empty()) return;
            if (column == m_shown.first && IsNoteText(text)) {
                m_state = RowState::MaybeNote;
                m_noteText.assign(text);
                return;
            }
            OpenBodyRow();
            for (int c = m_shown.first; c < column; ++c) WriteBodyCell(c, {});
            break;
        case RowState::MaybeNote:
            if (text.empty()) return;
            OpenBodyRow();
            WriteBodyCell(m_shown.first, m_noteText);
            for (int c = m_shown.first + 1; c < column; ++c) WriteBodyCell(c, {});
            break;
    }
    WriteBodyCell(column, text);
    m_cellsOut = column - m_shown.first + 1;
    m_state = RowState::Open;
}

void Html5DocumentWriter::BodyEnd() {
    switch (m_state) {
        case RowState::Open:
            // A row shorter than the columns shown (the page is being written again) is padded.
            for (int c = m_shown.first + m_cellsOut; c < m_shown.end; ++c) WriteBodyCell(c, {});
            Emit("</tr>\n");
            break;
        case RowState::Undecided:
            ++m_blankRun;
            break;
        case RowState::MaybeNote:
            m_notesBytes += m_noteText.size();
            m_notes.push_back({m_blankRun, std::move(m_noteText)});
            m_noteText.clear();
            m_blankRun = 0;
            if (static_cast<int>(m_notes.size()) >= kHeldNotes || m_notesBytes >= kHeldNoteBytes) {
                // Too many to hold: they are the body's, and the notes start again after them.
                FlushHeld();
            }
            break;
    }
    m_state = RowState::Open;
}

void Html5DocumentWriter::FlushHeld() {
    if (m_notes.empty()) return;
    if (!m_bodyOpen) {
        Emit("<tbody>\n");
        m_bodyOpen = true;
    }
    std::vector<HeldNote> notes;
    notes.swap(m_notes);
    m_notesBytes = 0;
    for (HeldNote& note : notes) {
        for (int b = 0; b < note.blanksBefore; ++b) {
            Emit("<tr>");
            for (int c = m_shown.first; c < m_shown.end; ++c) WriteBodyCell(c, {});
            Emit("</tr>\n");
        }
        Emit("<tr>");
        WriteBodyCell(m_shown.first, note.text);
        for (int c = m_shown.first + 1; c < m_shown.end; ++c) WriteBodyCell(c, {});
        Emit("</tr>\n");
    }
}

void Html5DocumentWriter::WriteFoot() {
    if (m_notes.empty()) return;
    const int width = m_shown.end - m_shown.first;
    const std::string open = width > 1 ? "<tr><td colspan=\"" + std::to_string(width) + "\">" : std::string("<tr><td>");
    Emit("<tfoot>\n");
    for (const HeldNote& note : m_notes) WriteCell(Direct(), open, AsWritten(note.text), "</td></tr>\n", m_options.raw);
    Emit("</tfoot>\n");
    m_notes.clear();
}

bool Html5DocumentWriter::ShowedAll() const {
    return m_seen.end < 0 || (m_seen.first >= m_shown.first && m_seen.end <= m_shown.end);
}

void Html5DocumentWriter::Tail() {
    if (m_options.layout) {
        if (m_leading) Analyse();
        // Blank rows below the table are dropped; the notes it ends with are its foot.
        m_blankRun = 0;
    }
    if (m_bodyOpen) Emit("</tbody>\n");
    WriteFoot();
    Emit(m_options.layout ? "</table>\n</div>\n" : "</table>\n");
    if (!m_options.fragment) Emit("</main>\n</body>\n</html>\n");
    if (m_blocks) m_blocks->Drain();
}

}  // namespace korvane
