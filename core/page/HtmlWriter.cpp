#include "core/page/HtmlWriter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/text/Cp932.h"
#include "core/text/MarkupText.h"

namespace korvane {

namespace {
struct NumericBytes {
    bool pass[256] = {};
    NumericBytes() {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        for (const char* c = "0123456789,.+-"; *c; ++c) pass[static_cast<unsigned char>(*c)] = true;
    }
};
const NumericBytes kNumeric;
}  // namespace

// Checks the bytes and not their order, so "1-2" passes as well as "1,200", while "1 200" fails on
// its space. Empty text passes too, which aligns an empty cell to the right.
bool IsNumericText(std::string_view text) {
    for (char c : text) {
        if (!kNumeric.pass[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

void AppendAsText(std::string& out, std::string_view text) {
    // None of the markup bytes is a trail byte of the code page, so the text can be read a
    // byte at a time whatever its characters. A part of it at a time is written into room for
    // the longest form of each byte, and appended from there.
    constexpr std::size_t kPart = std::size_t{1} << 10;
    char room[kPart * kMaxTextForm + 8];
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); i += kPart) {
        const std::size_t part = std::min(text.size() - i, kPart);
        out.append(room, static_cast<std::size_t>(PutAsText(room, p + i, part) - room));
    }
}

HtmlDocumentWriter::HtmlDocumentWriter(const TableFormat& format, LineEnds lineEnds, ByteSink& out, PageCharset charset)
    : m_format(format), m_lineEnds(lineEnds), m_out(out), m_charset(charset),
      m_eol(lineEnds == LineEnds::CrLf ? "\r\n" : "\n") {}

void HtmlDocumentWriter::PutLine(std::string_view text) {
    m_out.Put(text);
    m_out.Put(m_eol);
}

void HtmlDocumentWriter::Head() {
    // Converted on the first call and kept for later pages; the UTF-8 page uses its own literal.
    static const std::string title = "<title>" + Sjis("ポルメナ") + "</title>";
    const TableFormat& f = m_format;
    const bool utf8 = m_charset == PageCharset::Utf8;
    PutLine("<html>");
    PutLine("<head>");
    PutLine("<meta http-equiv=\"Content-Language\" content=\"ja\">");
    PutLine(utf8 ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                 : "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">");
    PutLine(utf8 ? "<title>ポルメナ</title>" : std::string_view(title));
    PutLine("</head>");
    m_out.Put("<body bgcolor=\"");
    m_out.Put(f.PageBgColor);
    PutLine("\">");
    if (f.TableAlign == TableAlignment::Right) PutLine("<div align=\"right\">");
    else if (f.TableAlign == TableAlignment::Left) PutLine("<div align=\"left\">");
    else PutLine("<div align=\"center\">");
    m_out.Put("\t<table border=\"");
    m_out.Put(f.BorderSize);
    m_out.Put("\" cellpadding=\"");
    m_out.Put(f.CellPadding);
    m_out.Put("\" cellspacing=\"");
    m_out.Put(f.CellSpacing);
    m_out.Put("\"");
    // The colours are compared as bytes: "#abcdef" and "#ABCDEF" differ.
    if (f.LightBorderColor == f.DarkBorderColor) {
        m_out.Put(" bordercolor=\"");
        m_out.Put(f.DarkBorderColor);
        m_out.Put("\"");
    } else {
        m_out.Put(" bordercolorlight=\"");
        m_out.Put(f.LightBorderColor);
        m_out.Put("\" bordercolordark=\"");
        m_out.Put(f.DarkBorderColor);
        m_out.Put("\"");
    }
    if (f.CollapseBorders) m_out.Put(" style=\"border-collapse: collapse\"");
    m_out.Put(" bgcolor=\"");
    m_out.Put(f.TableBgColor);
    PutLine("\">");
}

void HtmlDocumentWriter::LeftCellAsText(std::string_view text) {
    constexpr std::string_view start = "\t\t\t<td align=\"left\">";
    constexpr std::size_t kShort = 64;
    if (text.size() > kShort) {
        LeftCellWithoutBreaks([&](std::string& out) { AppendAsText(out, text); });
        return;
    }
    // A short cell is put together with its tags, and goes out in one piece. The last byte's
    // form and the end tag are each stored as eight bytes.
    char room[start.size() + kShort * kMaxTextForm + 8];
    std::memcpy(room, start.data(), start.size());
    char* w = PutAsText(room + start.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    static constexpr char kCrLfEnd[8] = "</td>\r\n";
    static constexpr char kLfEnd[8] = "</td>\n";
    std::memcpy(w, m_lineEnds == LineEnds::CrLf ? kCrLfEnd : kLfEnd, 8);
    w += m_lineEnds == LineEnds::CrLf ? 7 : 6;
    m_out.Put(std::string_view(room, static_cast<std::size_t>(w - room)));
}

void HtmlDocumentWriter::BeginRow() { PutLine("\t\t<tr>"); }

// Leaves out the search for line breaks that Cell makes, so the text must hold none: a lone LF
// would go out unchanged even with LineEnds::CrLf.
void HtmlDocumentWriter::CellWithoutBreaks(std::string_view text) {
    m_out.Put(IsNumericText(text) ? std::string_view("\t\t\t<td align=\"right\">")
                                  : std::string_view("\t\t\t<td align=\"left\">"));
    m_out.Put(text);
    PutLine("</td>");
}

void HtmlDocumentWriter::Cell(std::string_view text) {
    m_out.Put(IsNumericText(text) ? std::string_view("\t\t\t<td align=\"right\">")
                                  : std::string_view("\t\t\t<td align=\"left\">"));
    // An empty cell may have no storage at all, and memchr must not be given a null pointer.
    if (m_lineEnds == LineEnds::CrLf && !text.empty() &&
        (std::memchr(text.data(), '\n', text.size()) != nullptr || std::memchr(text.data(), '\r', text.size()) != nullptr)) {
        // The editor holds every line break as CR LF, also one inside a cell.
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r') {
                m_out.Put("\r\n");
                // Takes the LF of a CR LF pair together with its CR, or the pair would give two
                // breaks: "a\r\nb" stays four bytes, while "a\n\rb" goes out with two CR LF.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else if (c == '\n') {
                m_out.Put("\r\n");
            } else {
                m_out.Put(c);
            }
        }
    } else {
        m_out.Put(text);
    }
    PutLine("</td>");
}

void HtmlDocumentWriter::EndRow() { PutLine("\t\t</tr>"); }

// Does not flush. On a sink with a descriptor the last bytes stay buffered until Flush is called,
// as the sink's destructor does not write them.
void HtmlDocumentWriter::Tail() {
    PutLine("\t</table>");
    PutLine("</div>");
    PutLine("</body>");
    PutLine("</html>");
}

std::string BuildHtmlDocument(const CellTable& table, const TableFormat& format, LineEnds lineEnds) {
    std::string document;
    // This sink appends straight to `document`, so no flush is needed before the return. A table
    // without rows still gives a whole page around an empty table element.
    ByteSink sink(document);
    HtmlDocumentWriter writer(format, lineEnds, sink);
    writer.Head();
    for (int r = 0; r < table.RowCount; ++r) {
        writer.BeginRow();
        for (int c = 0; c < table.ColumnCount; ++c) writer.Cell(table.Cell(r, c));
        writer.EndRow();
    }
    writer.Tail();
    return document;
}

}  // namespace korvane
